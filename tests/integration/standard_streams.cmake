# Occupying closed standard streams, in forked children.
zarvi_test(standard_streams_integration_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/app/standard_streams_test.cpp
  LABELS integration
  DEPS zarvi_standard_streams)
