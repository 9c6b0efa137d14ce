zarvi_test(context_config_unit_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/app_config_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/context_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/default_icon_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/semver_test.cpp
  LABELS unit
  DEPS zarvi_context zarvi_base)
