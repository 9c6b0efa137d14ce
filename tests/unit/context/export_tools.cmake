# The tools export's pure rules; its file and process behaviour is in tests/integration.
zarvi_test(export_tools_unit_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/export_tools_test.cpp
  LABELS unit
  DEPS zarvi_export_tools)
