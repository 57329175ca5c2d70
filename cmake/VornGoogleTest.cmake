# GoogleTest is built from the installed Debian sources, so the same version serves both builds.
set(VORN_GTEST_SOURCE "/usr/src/googletest" CACHE PATH "GoogleTest source tree")
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
add_subdirectory("${VORN_GTEST_SOURCE}" "${CMAKE_BINARY_DIR}/googletest" EXCLUDE_FROM_ALL SYSTEM)
include(GoogleTest)

# vorn_test(NAME [WINE_SESSION] SOURCES ... DEPS ... [ENVIRONMENT NAME=VALUE ...])
# Linux: every case is its own CTest test. Windows: one CTest test per executable, because each
# Wine start costs about a second. ENVIRONMENT is set for each of its tests. WINE_SESSION: under
# Wine the test uses what every process of the prefix shares (the desktop's cursor and input,
# windows found by class, named objects), so it takes turns with the others that do.
function(vorn_test name)
  cmake_parse_arguments(ARG "WINE_SESSION" "" "SOURCES;DEPS;ENVIRONMENT" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} vorn_test_support GTest::gmock_main vorn_warnings)
  if(CMAKE_CROSSCOMPILING)
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED wine_prefix)
    if(ARG_WINE_SESSION)
      set_tests_properties(${name} PROPERTIES RESOURCE_LOCK wine_session_objects)
    endif()
    if(ARG_ENVIRONMENT)
      set_tests_properties(${name} PROPERTIES ENVIRONMENT "${ARG_ENVIRONMENT}")
    endif()
  elseif(ARG_ENVIRONMENT)
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                         PROPERTIES ENVIRONMENT "${ARG_ENVIRONMENT}")
  else()
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60)
  endif()
endfunction()

# Under Wine every test needs the prefix without what an earlier run left in it (its Wine server,
# the processes that server still keeps, the shared Xvfb): one reset runs before the first of
# them and one after the last.
# The whole-program cases note there each retry after Wine's own client error (tests/cli).
if(CMAKE_CROSSCOMPILING AND WIN32)
  set(VORN_WINE_RETRY_LOG "${CMAKE_BINARY_DIR}/wine_retries.log")
  add_test(NAME wine_prefix_reset
           COMMAND "${PROJECT_SOURCE_DIR}/cmake/wine_reset" "${CMAKE_BINARY_DIR}/wineprefix"
                   "${VORN_WINE_RETRY_LOG}")
  add_test(NAME wine_prefix_end
           COMMAND "${PROJECT_SOURCE_DIR}/cmake/wine_reset" "${CMAKE_BINARY_DIR}/wineprefix")
  set_tests_properties(wine_prefix_reset PROPERTIES FIXTURES_SETUP wine_prefix)
  set_tests_properties(wine_prefix_end PROPERTIES FIXTURES_CLEANUP wine_prefix)
endif()
