# OAuth loopback sign-in over real loopback sockets: the listener table and the redirect wait.
zarvi_test(oauth_integration_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/web_access/oauth_listen_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/web_access/oauth_wait_redirect_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/web_access/oauth_test_client.cpp
  LABELS integration
  DEPS zarvi_oauth)
