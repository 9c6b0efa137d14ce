# Native sessions: the registry, the frame pump, the listener and what the page commands do, on
# the handshake. The page-command entries sit on the shell's calls in a library of their own.
zarvi_library(zarvi_native_sessions
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/native_frame_pump.cpp
    ${CMAKE_CURRENT_LIST_DIR}/native_listener.cpp
    ${CMAKE_CURRENT_LIST_DIR}/native_session.cpp
    ${CMAKE_CURRENT_LIST_DIR}/native_session_commands.cpp
    ${CMAKE_CURRENT_LIST_DIR}/native_sessions.cpp
  DEPS
    zarvi_native_frame zarvi_noise zarvi_nearby zarvi_native_handshake zarvi_base zarvi_net nlohmann_json::nlohmann_json)

zarvi_library(zarvi_native_commands
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/native_commands.cpp
  DEPS
    zarvi_shell_core zarvi_native_sessions zarvi_nearby zarvi_shell)

# Only for tests: poisoned locks and a look at a session's flags.
zarvi_library(zarvi_native_test_hook
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/native_test_hook.cpp
  DEPS
    zarvi_native_sessions)
