# Starting real programs through the platform's process start.
zarvi_test(platform_process_integration_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/platform/process_test.cpp
  LABELS integration
  DEPS zarvi_platform zarvi_base)
