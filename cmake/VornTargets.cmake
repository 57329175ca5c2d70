# Common compile settings and the helpers every module folder uses.

add_library(vorn_warnings INTERFACE)
target_compile_options(vorn_warnings INTERFACE -Wall -Wextra -Wpedantic -Wshadow
                                               -Wnon-virtual-dtor -Wconversion -Wno-sign-conversion)
if(VORN_WERROR)
  target_compile_options(vorn_warnings INTERFACE -Werror)
endif()
if(NOT WIN32)
  # Nothing of ours is interposed (the UI module binds its own copies): calls within a library
  # may be inlined as in a program.
  target_compile_options(vorn_warnings INTERFACE -fno-semantic-interposition)
endif()
if(WIN32)
  target_compile_definitions(vorn_warnings INTERFACE UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX
                                                     _WIN32_WINNT=0x0A00 WINVER=0x0A00)
  # Self-contained executables: Wine and users need no mingw runtime DLLs beside them.
  target_link_options(vorn_warnings INTERFACE -static -static-libgcc -static-libstdc++)
endif()

# Linux programs that load no Qt link libstdc++ and libgcc statically (link with
# vorn_static_runtime): binding the shared libstdc++ is about a quarter of a short start.
# Sanitizer builds keep the shared runtime, which their interceptors rely on.
if(CMAKE_CXX_FLAGS MATCHES "-fsanitize" OR CMAKE_EXE_LINKER_FLAGS MATCHES "-fsanitize")
  set(VORN_SANITIZED ON)
  set(vorn_static_runtime_default OFF)
else()
  set(VORN_SANITIZED OFF)
  set(vorn_static_runtime_default ON)
endif()
option(VORN_STATIC_CXX_RUNTIME "Link libstdc++ and libgcc into the Linux programs without Qt"
       ${vorn_static_runtime_default})
add_library(vorn_static_runtime INTERFACE)
if(NOT WIN32 AND VORN_STATIC_CXX_RUNTIME)
  target_link_options(vorn_static_runtime INTERFACE -static-libstdc++ -static-libgcc)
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

# Writes the system and every target of this project (kind, folder, sources, include directories
# and declared link libraries) to vorn_targets.json in the build tree. scripts/check-includes
# reads the module graph from there, so it checks the graph this build really has, with the
# backends of this system. Deferred to the end of the top directory, when every
# target_link_libraries call has been made.
function(vorn_write_targets)
  set(dirs "${PROJECT_SOURCE_DIR}")
  set(targets)
  # The files this configuration read, so that the checker can tell a stale record.
  file(GLOB listfiles "${PROJECT_SOURCE_DIR}/cmake/*.cmake")
  while(dirs)
    list(POP_FRONT dirs dir)
    get_directory_property(sub DIRECTORY "${dir}" SUBDIRECTORIES)
    list(APPEND dirs ${sub})
    get_directory_property(own DIRECTORY "${dir}" BUILDSYSTEM_TARGETS)
    list(APPEND targets ${own})
    cmake_path(IS_PREFIX PROJECT_SOURCE_DIR "${dir}" NORMALIZE ours)
    if(ours)
      list(APPEND listfiles "${dir}/CMakeLists.txt")
    endif()
  endwhile()
  set(json "{}")
  string(JSON json SET "${json}" system "\"${VORN_SYSTEM}\"")
  string(JSON json SET "${json}" source_dir "\"${PROJECT_SOURCE_DIR}\"")
  string(JSON json SET "${json}" build_dir "\"${PROJECT_BINARY_DIR}\"")
  string(JSON json SET "${json}" listfiles "[]")
  foreach(listfile IN LISTS listfiles)
    string(JSON length LENGTH "${json}" listfiles)
    string(JSON json SET "${json}" listfiles ${length} "\"${listfile}\"")
  endforeach()
  string(JSON json SET "${json}" targets "{}")
  foreach(target IN LISTS targets)
    get_target_property(folder ${target} SOURCE_DIR)
    cmake_path(IS_PREFIX PROJECT_SOURCE_DIR "${folder}" NORMALIZE ours)
    if(NOT ours)
      continue()  # GoogleTest
    endif()
    set(entry "{}")
    get_target_property(kind ${target} TYPE)
    string(JSON entry SET "${entry}" kind "\"${kind}\"")
    string(JSON entry SET "${entry}" folder "\"${folder}\"")
    foreach(property SOURCES INCLUDE_DIRECTORIES LINK_LIBRARIES)
      get_target_property(values ${target} ${property})
      set(array "[]")
      if(values)
        foreach(value IN LISTS values)
          string(REPLACE "\\" "\\\\" value "${value}")
          string(REPLACE "\"" "\\\"" value "${value}")
          string(JSON length LENGTH "${array}")
          string(JSON array SET "${array}" ${length} "\"${value}\"")
        endforeach()
      endif()
      string(TOLOWER ${property} key)
      string(JSON entry SET "${entry}" ${key} "${array}")
    endforeach()
    string(JSON json SET "${json}" targets ${target} "${entry}")
  endforeach()
  file(WRITE "${CMAKE_BINARY_DIR}/vorn_targets.json" "${json}\n")
endfunction()
cmake_language(DEFER DIRECTORY "${PROJECT_SOURCE_DIR}" CALL vorn_write_targets)
