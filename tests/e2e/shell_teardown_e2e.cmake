# The shell's own window teardown, in-process under a private Xvfb: it looks inside the webview.
pkg_check_modules(ZARVI_E2E_WEBKIT REQUIRED IMPORTED_TARGET webkit2gtk-4.1 gtk+-3.0)
add_executable(shell_e2e_teardown_tests shell_teardown_test.cpp)
target_link_libraries(shell_e2e_teardown_tests PRIVATE zarvi_shell zarvi_e2e_harness PkgConfig::ZARVI_E2E_WEBKIT
                                                       GTest::gtest GTest::gtest_main)
zarvi_warnings(shell_e2e_teardown_tests)
add_test(NAME shell_e2e_teardown COMMAND shell_e2e_teardown_tests)
set_tests_properties(shell_e2e_teardown PROPERTIES LABELS e2e TIMEOUT 120)
