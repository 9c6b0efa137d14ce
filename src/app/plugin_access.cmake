# The access check, the file-system scope and plugin options that an application takes from the
# context and hands to the shell; a library of its own, so that test programs on the shell can use
# it without the whole start-up.
zarvi_library(zarvi_app_plugin_access
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/access_check_for.cpp
    ${CMAKE_CURRENT_LIST_DIR}/access_path_scope.cpp
    ${CMAKE_CURRENT_LIST_DIR}/authority_access_check.cpp
    ${CMAKE_CURRENT_LIST_DIR}/plugin_options.cpp
  DEPS
    zarvi_access zarvi_shell_core zarvi_context zarvi_platform zarvi_shell_plugins)
