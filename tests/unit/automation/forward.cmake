# The forward's pure rules; starting the program is tested in tests/integration.
zarvi_test(forward_unit_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/forward_test.cpp
  LABELS unit
  DEPS zarvi_forward)
