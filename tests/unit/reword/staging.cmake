# The model folder: the names and paths (pure), the files themselves in a scratch folder, and the
# engine cache over a stand-in engine.
zarvi_test(reword_staging_unit_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/reword_engine_cache_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/reword_model_dir_test.cpp
  LABELS unit
  DEPS zarvi_reword_staging)

zarvi_test(reword_staging_files_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/reword_model_files_test.cpp
  LABELS integration
  DEPS zarvi_reword_staging)
