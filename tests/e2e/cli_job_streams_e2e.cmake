# Tool jobs of the real `zarvi` with an unusable standard output, and every tool of the stand-in
# catalog in job mode; their own Xvfb.
add_executable(cli_job_streams_e2e_tests
  ${CMAKE_CURRENT_LIST_DIR}/cli_job_streams_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cli_job_run.cpp)
target_link_libraries(cli_job_streams_e2e_tests PRIVATE zarvi_e2e_harness GTest::gtest GTest::gtest_main)
target_compile_definitions(cli_job_streams_e2e_tests PRIVATE
    ZARVI_EXECUTABLE="$<TARGET_FILE:zarvi>"
    ZARVI_FRONTEND_DIR="${ZARVI_FRONTEND_DIR}")
add_dependencies(cli_job_streams_e2e_tests zarvi)
zarvi_warnings(cli_job_streams_e2e_tests)
add_test(NAME cli_job_streams_e2e
  COMMAND cli_job_streams_e2e_tests --gtest_output=xml:${CMAKE_CURRENT_BINARY_DIR}/cli_job_streams_e2e.xml)
set_tests_properties(cli_job_streams_e2e PROPERTIES LABELS e2e TIMEOUT 600)
