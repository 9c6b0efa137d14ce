# The time limit of tool jobs, shared by the command-line job and the render server; a library of
# its own so that neither pulls in the other.
zarvi_library(zarvi_cli_timeout
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/cli_timeout.cpp
  DEPS
    zarvi_platform zarvi_base)
