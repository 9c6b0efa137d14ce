# The forward to the external command-line program; it writes the content root through the tools
# export of the context and starts the program through the platform's process start.
zarvi_library(zarvi_forward
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/forward.cpp
  DEPS
    zarvi_export_tools zarvi_context zarvi_platform zarvi_base)
