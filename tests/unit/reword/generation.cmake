# The sampler on its own (pure), and the engine and generation against the real ONNX Runtime with
# the tiny tokenizer and tiny decoders written at test time.
zarvi_test(reword_sampler_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/reword_sampler_test.cpp
  LABELS unit
  DEPS zarvi_reword_generation)

zarvi_test(reword_generation_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/reword_engine_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/reword_generate_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/reword_model_folder.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tiny_decoder.cpp
  LABELS integration
  DEPS zarvi_reword_generation
  ENVIRONMENT "LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_SOURCE_DIR}/onnxruntime.lsan.supp")

zarvi_test(reword_generate_args_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/reword_generate_args_test.cpp
  LABELS unit
  DEPS zarvi_reword_generate_command)
