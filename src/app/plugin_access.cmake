# The access check and plugin options that an application takes from the context; a library of
# its own, so that test programs on the shell can use it without the whole start-up.
zarvi_library(zarvi_app_plugin_access
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/access_check_for.cpp
    ${CMAKE_CURRENT_LIST_DIR}/plugin_options.cpp
  DEPS
    zarvi_context zarvi_platform zarvi_shell_plugins)
