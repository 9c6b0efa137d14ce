zarvi_test(automation_render_unit_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/render_endpoint_file_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/render_frame_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/render_idle_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/render_job_request_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/render_reply_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/render_request_corpus_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/render_request_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/render_run_job_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/render_slot_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/render_token_test.cpp
  LABELS unit
  DEPS zarvi_render)
