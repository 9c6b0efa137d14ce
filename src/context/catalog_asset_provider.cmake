# The catalog as the shell's asset provider: an adapter of its own, so that the context proper
# stays free of the shell and only the programs that open webviews link it.
zarvi_library(zarvi_catalog_asset_provider
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/catalog_asset_provider.cpp
  DEPS
    zarvi_assets zarvi_shell_core)
