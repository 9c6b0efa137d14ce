# remote_fetch through the three dispatchers that route it, inside the test network: the main
# window (the real main dispatcher behind the dispatch program), a tool job and a render job of
# the real `zarvi`, under the test's own Xvfb.
# The e2e harness takes screenshots through Xlib.
pkg_check_modules(ZARVI_NETNS_XLIB REQUIRED IMPORTED_TARGET cairo-xlib x11)

# The three callers, shared by every test that compares them.
set(ZARVI_COMMAND_PATHS_SOURCES
    ${PROJECT_SOURCE_DIR}/tests/e2e/command_paths.cpp
    ${PROJECT_SOURCE_DIR}/tests/e2e/cli_job_run.cpp
    ${PROJECT_SOURCE_DIR}/tests/e2e/gui_e2e_support.cpp
    ${PROJECT_SOURCE_DIR}/tests/e2e/harness/selftest_app.cpp
    ${PROJECT_SOURCE_DIR}/tests/e2e/harness/xvfb_server.cpp)

# zarvi_command_paths_test(<name> SOURCES ... [DEPS ...]): one such test, in the test network.
function(zarvi_command_paths_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  zarvi_netns_gtest(${name}
    SOURCES ${ARG_SOURCES} ${ZARVI_COMMAND_PATHS_SOURCES}
    DEPS nlohmann_json::nlohmann_json PkgConfig::ZARVI_NETNS_XLIB ${ARG_DEPS}
    LABELS e2e
    TIMEOUT 600)
  target_compile_definitions(${name} PRIVATE
      ZARVI_EXECUTABLE="$<TARGET_FILE:zarvi>"
      ZARVI_SELFTEST_APP="$<TARGET_FILE:zarvi_gui_dispatch_app>")
  add_dependencies(${name} zarvi zarvi_gui_dispatch_app)
endfunction()

zarvi_command_paths_test(remote_fetch_paths_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/remote_fetch_paths_test.cpp)
