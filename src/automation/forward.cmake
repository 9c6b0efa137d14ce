# The forward to the external command-line program; it writes the content root through the tools
# export of the application shell.
zarvi_library(zarvi_forward
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/forward.cpp
  DEPS
    zarvi_export_tools zarvi_context zarvi_base)
