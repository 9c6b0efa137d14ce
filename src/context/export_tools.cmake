# Export of the embedded tools (`--export-root` and the content root of the forward).
zarvi_library(zarvi_export_tools
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/export_tools.cpp
  DEPS
    zarvi_context zarvi_assets zarvi_platform zarvi_base)
