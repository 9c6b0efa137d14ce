# Tool jobs of the real `zarvi` under the tests' own Xvfb; one process, one X server.
add_executable(cli_job_e2e_tests
  ${CMAKE_CURRENT_LIST_DIR}/cli_job_e2e_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cli_job_run.cpp)
target_link_libraries(cli_job_e2e_tests PRIVATE zarvi_e2e_harness zarvi_job_commands GTest::gtest GTest::gtest_main)
target_compile_definitions(cli_job_e2e_tests PRIVATE ZARVI_EXECUTABLE="$<TARGET_FILE:zarvi>"
                                                     ZARVI_NFS_LIKE_SHIM="${ZARVI_NFS_LIKE_SHIM}")
add_dependencies(cli_job_e2e_tests zarvi zarvi_nfs_like_shim)
zarvi_warnings(cli_job_e2e_tests)
add_test(NAME cli_job_e2e COMMAND cli_job_e2e_tests --gtest_output=xml:${CMAKE_CURRENT_BINARY_DIR}/cli_job_e2e.xml)
set_tests_properties(cli_job_e2e PROPERTIES LABELS e2e TIMEOUT 300)
