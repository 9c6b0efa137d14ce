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
    ${CMAKE_CURRENT_LIST_DIR}/tiny_decoder_test.cpp
  LABELS integration
  DEPS zarvi_reword_generation zarvi_reword_staging zarvi_base zarvi_reword_tokenizer
  ENVIRONMENT "LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_SOURCE_DIR}/onnxruntime.lsan.supp")

zarvi_test(reword_generate_args_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/reword_generate_args_test.cpp
  LABELS unit
  DEPS zarvi_reword_generate_command)

# A test that stands in for ONNX Runtime's OrtGetApiBase and forwards to the library: it needs a
# program of its own, and keeps that library linked although its own symbol satisfies every reference.
function(zarvi_ort_interposer_test name)
  zarvi_test(${name}
    SOURCES
      ${ARGN}
      ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/ort_interposer.cpp
      ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/reword_model_folder.cpp
      ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/tiny_decoder.cpp
    LABELS integration
    DEPS zarvi_reword_generation ${CMAKE_DL_LIBS} zarvi_reword_tokenizer
    ENVIRONMENT "LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_FUNCTION_LIST_DIR}/onnxruntime.lsan.supp")
  target_link_options(${name} PRIVATE "LINKER:--no-as-needed")
endfunction()

# Sees every ONNX Runtime run of its program.
zarvi_ort_interposer_test(reword_prefill_tests
  ${CMAKE_CURRENT_LIST_DIR}/reword_prefill_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ort_run_recorder.cpp)

# Injects ONNX Runtime failures.
zarvi_ort_interposer_test(reword_ort_fault_tests
  ${CMAKE_CURRENT_LIST_DIR}/reword_ort_fault_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ort_fault_injector.cpp)
