zarvi_test(automation_cli_job_unit_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/cli_job_bridge_script_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/cli_job_caller_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/cli_job_log_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/cli_job_output_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/cli_job_window_test.cpp
  LABELS unit
  DEPS zarvi_cli_job zarvi_context)
