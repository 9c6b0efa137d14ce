# capture_page and capture_page_pdf through the three dispatchers that route them, inside the test
# network (the browser reaches only loopback there), with the page served from 127.0.0.1.
zarvi_command_paths_test(capture_paths_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/capture_paths_test.cpp
  DEPS zarvi_test_page_server zarvi_e2e_png zarvi_base)
