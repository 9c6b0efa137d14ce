# The DevTools client against a real Chromium, in a namespace that has only loopback.
zarvi_netns_gtest(capture_devtools_netns_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/capture_devtools_netns_test.cpp
  DEPS zarvi_capture_devtools zarvi_net zarvi_e2e_harness zarvi_test_page_server zarvi_base zarvi_platform
  LABELS integration
  TIMEOUT 300)
