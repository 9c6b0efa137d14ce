# ONNX Runtime (the official Linux x64 build, fetched by scripts/setup into the cache) and the
# decode step on top of it.
set(ZARVI_ORT_DIR "${ZARVI_DEPS_DIR}/onnxruntime-1.30.0")
if(NOT EXISTS "${ZARVI_ORT_DIR}/lib/libonnxruntime.so.1" OR NOT EXISTS "${ZARVI_ORT_DIR}/include/onnxruntime_c_api.h")
  message(FATAL_ERROR "ONNX Runtime is missing from ${ZARVI_ORT_DIR}: run scripts/setup")
endif()

if(NOT TARGET zarvi::onnxruntime)
  add_library(zarvi::onnxruntime SHARED IMPORTED GLOBAL)
  set_target_properties(zarvi::onnxruntime PROPERTIES
    IMPORTED_LOCATION "${ZARVI_ORT_DIR}/lib/libonnxruntime.so.1"
    IMPORTED_SONAME "libonnxruntime.so.1"
    INTERFACE_INCLUDE_DIRECTORIES "${ZARVI_ORT_DIR}/include")
endif()

zarvi_library(zarvi_reword_ort
  SOURCES
    ort/ort_api.cpp
    ort/ort_environment.cpp
    ort/session.cpp
    ort/session_options.cpp
    ort/tensor.cpp
    reword_cache_shape.cpp
    reword_decode_step.cpp
    reword_past.cpp
    reword_session_load.cpp
  DEPS zarvi_base zarvi::onnxruntime)
