zarvi_test(context_access_unit_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/access_glob_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/access_table_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/access_authority_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/access_fs_scope_test.cpp
  LABELS unit
  DEPS zarvi_access)
