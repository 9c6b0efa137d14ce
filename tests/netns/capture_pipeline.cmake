# One capture in a process of its own, which the pipeline tests kill half way.
add_executable(capture_child ${CMAKE_CURRENT_LIST_DIR}/capture_child.cpp)
target_link_libraries(capture_child PRIVATE zarvi_capture)
zarvi_warnings(capture_child)

# The capture pipeline against real Chromium, in a namespace that has only loopback.
zarvi_netns_gtest(capture_pipeline_netns_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/capture_pipeline_netns_test.cpp
  DEPS zarvi_capture zarvi_net zarvi_e2e_harness zarvi_e2e_png zarvi_test_page_server zarvi_base zarvi_capture_records zarvi_capture_devtools
  LABELS integration
  TIMEOUT 400)
target_compile_definitions(capture_pipeline_netns_tests PRIVATE ZARVI_CAPTURE_CHILD="$<TARGET_FILE:capture_child>")
add_dependencies(capture_pipeline_netns_tests capture_child)
