# The DevTools client's pieces that need no browser: message cutting, the command line, the
# browser search and the connection over plain pipes.
zarvi_test(capture_devtools_unit_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/browser_arguments_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/browser_discovery_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/connection_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/message_splitter_test.cpp
  LABELS unit
  DEPS zarvi_capture_devtools)
