# The model folder: its place and six files, staging one file, probing and clearing, and the
# process's cache of loaded engines.
zarvi_library(zarvi_reword_staging
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/reword_clear.cpp
    ${CMAKE_CURRENT_LIST_DIR}/reword_engine_cache.cpp
    ${CMAKE_CURRENT_LIST_DIR}/reword_model_dir.cpp
    ${CMAKE_CURRENT_LIST_DIR}/reword_probe.cpp
    ${CMAKE_CURRENT_LIST_DIR}/reword_put_file.cpp
  DEPS
    zarvi_base zarvi_platform)

# The page commands of the model folder, on the shell's application and calls.
zarvi_library(zarvi_reword_staging_commands
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/reword_staging_commands.cpp
  DEPS
    zarvi_shell_core zarvi_reword_staging zarvi_shell)
