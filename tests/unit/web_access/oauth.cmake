# The OAuth listener's request-line rules, replies, time limit and authorization-address check.
zarvi_test(oauth_unit_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/oauth_request_line_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/oauth_reply_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/oauth_open_test.cpp
  LABELS unit
  DEPS zarvi_oauth)
