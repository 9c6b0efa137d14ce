# remote_fetch through the three dispatchers that route it, inside the test network: the main
# window (the real main dispatcher behind the dispatch program), a tool job and a render job of
# the real `zarvi`, under the test's own Xvfb.
# The e2e harness takes screenshots through Xlib.
pkg_check_modules(ZARVI_NETNS_XLIB REQUIRED IMPORTED_TARGET cairo-xlib x11)
add_executable(remote_fetch_paths_tests
  ${CMAKE_CURRENT_LIST_DIR}/remote_fetch_paths_test.cpp
  ${PROJECT_SOURCE_DIR}/tests/e2e/cli_job_run.cpp
  ${PROJECT_SOURCE_DIR}/tests/e2e/gui_e2e_support.cpp
  ${PROJECT_SOURCE_DIR}/tests/e2e/harness/selftest_app.cpp
  ${PROJECT_SOURCE_DIR}/tests/e2e/harness/xvfb_server.cpp)
target_include_directories(remote_fetch_paths_tests PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
target_link_libraries(remote_fetch_paths_tests PRIVATE zarvi_test_support nlohmann_json::nlohmann_json
                                                      PkgConfig::ZARVI_NETNS_XLIB GTest::gtest GTest::gtest_main)
target_compile_definitions(remote_fetch_paths_tests PRIVATE
    ZARVI_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    ZARVI_BINARY_DIR="${PROJECT_BINARY_DIR}"
    ZARVI_EXECUTABLE="$<TARGET_FILE:zarvi>"
    ZARVI_SELFTEST_APP="$<TARGET_FILE:zarvi_gui_dispatch_app>")
add_dependencies(remote_fetch_paths_tests zarvi zarvi_gui_dispatch_app)
zarvi_warnings(remote_fetch_paths_tests)
zarvi_netns_test(NAME remote_fetch_paths_e2e COMMAND $<TARGET_FILE:remote_fetch_paths_tests> LABELS e2e TIMEOUT 600)
