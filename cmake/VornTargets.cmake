# Common compile settings and the helpers every module folder uses.

add_library(vorn_warnings INTERFACE)
target_compile_options(vorn_warnings INTERFACE -Wall -Wextra -Wpedantic -Wshadow
                                               -Wnon-virtual-dtor -Wconversion -Wno-sign-conversion)
if(VORN_WERROR)
  target_compile_options(vorn_warnings INTERFACE -Werror)
endif()
if(WIN32)
  target_compile_definitions(vorn_warnings INTERFACE UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX
                                                     _WIN32_WINNT=0x0A00 WINVER=0x0A00)
  # Self-contained executables: Wine and users need no mingw runtime DLLs beside them.
  target_link_options(vorn_warnings INTERFACE -static -static-libgcc -static-libstdc++)
endif()

# vorn_module(NAME SOURCES ... [POSIX ...] [WIN ...] [DEPS ...] [DEPS_POSIX ...]
#             [SYSLIBS_WIN ...] [SYSLIBS_POSIX ...])
# One static library per module folder. POSIX/WIN list the backend files of each system; DEPS are
# the modules it may include (scripts/check-includes holds it to them), DEPS_POSIX those of the
# POSIX backend files only (vorn_sim).
function(vorn_module name)
  cmake_parse_arguments(ARG "" "" "SOURCES;POSIX;WIN;DEPS;DEPS_POSIX;SYSLIBS_WIN;SYSLIBS_POSIX"
                        ${ARGN})
  set(sources ${ARG_SOURCES})
  if(WIN32)
    list(APPEND sources ${ARG_WIN})
  else()
    list(APPEND sources ${ARG_POSIX})
  endif()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}/src")
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE vorn_warnings)
  if(WIN32)
    target_link_libraries(${name} PUBLIC ${ARG_SYSLIBS_WIN})
  else()
    target_link_libraries(${name} PUBLIC ${ARG_DEPS_POSIX} ${ARG_SYSLIBS_POSIX})
  endif()
endfunction()
