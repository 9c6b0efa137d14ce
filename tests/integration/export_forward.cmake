# The tools export and the forward: real folders, concurrent processes, the real executable and a
# stub external program.
zarvi_test(export_forward_integration_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/export_forward_files_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/export_forward_process_test.cpp
  LABELS integration
  DEPS zarvi_export_tools zarvi_forward zarvi_catalog_gen_lib)
target_compile_definitions(export_forward_integration_tests PRIVATE
  ZARVI_EXE="$<TARGET_FILE:zarvi>"
  ZARVI_ORT_LIBRARY="$<TARGET_FILE:zarvi::onnxruntime>"
  ZARVI_FRONTEND_DIR="${ZARVI_FRONTEND_DIR}")
add_dependencies(export_forward_integration_tests zarvi)
