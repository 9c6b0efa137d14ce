# The render server: wire protocol, connection handler, job slot, discovery file and idle
# watchdog. The webview side (opening the job window, routing the page's job commands) comes in
# through the RenderJobHost interface.
set(_render_sources
  ${CMAKE_CURRENT_SOURCE_DIR}/render_activity.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/render_connection.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/render_endpoint_file.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/render_endpoint_record.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/render_frame.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/render_idle_watchdog.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/render_job_request.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/render_listener.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/render_outcome.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/render_process_exit.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/render_reply.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/render_request.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/render_run_job.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/render_server_start.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/render_slot.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/render_token.cpp)


zarvi_library(zarvi_render
  SOURCES ${_render_sources}
  DEPS zarvi_cli_timeout zarvi_automation zarvi_platform zarvi_net zarvi_base)
