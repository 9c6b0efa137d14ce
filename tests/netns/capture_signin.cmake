# The sign-in window: a real visible Chromium on the test's own Xvfb, in a namespace that has only
# loopback.
zarvi_netns_gtest(capture_signin_netns_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/capture_signin_netns_test.cpp
  DEPS zarvi_capture zarvi_e2e_harness zarvi_capture_devtools
  LABELS e2e
  TIMEOUT 300)
