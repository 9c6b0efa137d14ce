# OAuth loopback sign-in: the listener table, the redirect wait and the authorization-address check.
zarvi_library(zarvi_oauth
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/oauth_listen.cpp
    ${CMAKE_CURRENT_LIST_DIR}/oauth_listener.cpp
    ${CMAKE_CURRENT_LIST_DIR}/oauth_open.cpp
    ${CMAKE_CURRENT_LIST_DIR}/oauth_reply.cpp
    ${CMAKE_CURRENT_LIST_DIR}/oauth_request_line.cpp
    ${CMAKE_CURRENT_LIST_DIR}/oauth_wait_redirect.cpp
  DEPS
    zarvi_base zarvi_net zarvi_platform)

# The three page commands, on the shell's application (its state table), calls and runtime.
zarvi_library(zarvi_oauth_commands
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/oauth_commands.cpp
  DEPS
    zarvi_shell_core zarvi_oauth zarvi_shell)
