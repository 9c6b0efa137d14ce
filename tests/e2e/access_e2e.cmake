# The access check end to end: the self-test program with the program's own context
# (--context-access) and the access self-test page of the stand-in web application.
target_sources(zarvi_shell_selftest_app PRIVATE ${CMAKE_CURRENT_LIST_DIR}/access_selftest_setup.cpp)
target_link_libraries(zarvi_shell_selftest_app PRIVATE zarvi_app_plugin_access)

add_executable(access_e2e_tests ${CMAKE_CURRENT_LIST_DIR}/access_e2e_test.cpp)
target_link_libraries(access_e2e_tests PRIVATE zarvi_e2e_harness GTest::gtest GTest::gtest_main)
target_compile_definitions(access_e2e_tests PRIVATE ZARVI_BINARY_DIR="${PROJECT_BINARY_DIR}")
zarvi_warnings(access_e2e_tests)
add_test(NAME access_e2e COMMAND access_e2e_tests --gtest_output=xml:${CMAKE_CURRENT_BINARY_DIR}/access_e2e.xml)
set_tests_properties(access_e2e PROPERTIES LABELS e2e TIMEOUT 300)
