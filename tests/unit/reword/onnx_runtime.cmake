# ONNX Runtime wrapper and decode step. The cache-shape rule is pure; everything else runs the real
# runtime on tiny decoders written at test time.
zarvi_test(reword_cache_shape_tests
  SOURCES reword_cache_shape_test.cpp reword_past_test.cpp
  LABELS unit
  DEPS zarvi_reword_ort)

# Under LeakSanitizer, allocations that ONNX Runtime keeps for the life of the process are not ours.
zarvi_test(reword_ort_tests
  SOURCES reword_decode_step_test.cpp tiny_decoder.cpp
  LABELS integration
  DEPS zarvi_reword_ort
  ENVIRONMENT "LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_SOURCE_DIR}/onnxruntime.lsan.supp")
