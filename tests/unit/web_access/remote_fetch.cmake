# The redirect rules of remote_fetch, without a network.
zarvi_test(remote_fetch_unit_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/remote_fetch_redirect_test.cpp
  LABELS unit
  DEPS zarvi_web_access)
