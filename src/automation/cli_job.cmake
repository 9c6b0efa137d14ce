# The command-line tool job: the off-screen tool window with its bridge script, the job commands,
# the timeout watchdog and the application that ties them together on the webview shell.
zarvi_library(zarvi_cli_job
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/cli_job_app.cpp
    ${CMAKE_CURRENT_LIST_DIR}/cli_job_bridge_script.cpp
    ${CMAKE_CURRENT_LIST_DIR}/cli_job_exit.cpp
    ${CMAKE_CURRENT_LIST_DIR}/cli_job_invoke_handler.cpp
    ${CMAKE_CURRENT_LIST_DIR}/cli_job_output.cpp
    ${CMAKE_CURRENT_LIST_DIR}/cli_job_shell_config.cpp
    ${CMAKE_CURRENT_LIST_DIR}/cli_job_watchdog.cpp
    ${CMAKE_CURRENT_LIST_DIR}/cli_job_window.cpp
  DEPS
    zarvi_job_commands zarvi_cli_timeout zarvi_automation zarvi_catalog_asset_provider zarvi_shell zarvi_context zarvi_base zarvi_web_access_commands zarvi_capture_commands
    nlohmann_json::nlohmann_json)
