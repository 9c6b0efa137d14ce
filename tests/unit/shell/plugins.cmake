# The shell's framework commands: the access check from the program's table (pure) and the
# file-system commands on real files in a temporary home.
zarvi_test(shell_plugins_unit_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/plugins_access_check_test.cpp
  LABELS unit
  DEPS zarvi_shell_fs_commands)
zarvi_test(shell_plugins_fs_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/plugins_fs_commands_test.cpp
  LABELS integration
  DEPS zarvi_shell_fs_commands)
zarvi_test(shell_dialog_request_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/dialog_save_request_test.cpp
  LABELS unit
  DEPS zarvi_shell_dialog_request)
