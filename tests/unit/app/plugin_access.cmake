# The access check from the program's table (pure), and the file-system commands confined by the
# program's own scope on real files in a temporary home.
zarvi_test(app_plugin_access_unit_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/authority_access_check_test.cpp
  LABELS unit
  DEPS zarvi_app_plugin_access zarvi_access)
zarvi_test(app_plugin_access_fs_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/access_path_scope_fs_test.cpp
  LABELS integration
  DEPS zarvi_app_plugin_access zarvi_shell_fs_commands zarvi_context zarvi_access)
