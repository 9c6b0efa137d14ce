# The capture pipeline against real Chromium, in a namespace that has only loopback.
zarvi_netns_gtest(capture_pipeline_netns_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/capture_pipeline_netns_test.cpp
  DEPS zarvi_capture zarvi_net zarvi_e2e_harness zarvi_e2e_png zarvi_test_page_server
  LABELS integration
  TIMEOUT 400)
