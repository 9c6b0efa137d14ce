# The render server on the webview shell: its application, the job windows and the job dispatcher.
zarvi_library(zarvi_render_app
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/app.cpp
    ${CMAKE_CURRENT_LIST_DIR}/app_heap_report.cpp
    ${CMAKE_CURRENT_LIST_DIR}/app_job_host.cpp
    ${CMAKE_CURRENT_LIST_DIR}/invoke_handler.cpp
  DEPS
    zarvi_shell_core zarvi_cli_job zarvi_job_commands zarvi_render zarvi_platform zarvi_shell zarvi_context zarvi_base zarvi_web_access_commands zarvi_capture_commands)
