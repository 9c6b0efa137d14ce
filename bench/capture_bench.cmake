# Cold capture latency against a bare DevTools script on the same browser (run inside the test
# network). Needs the page server of the test support, so only where the tests are built.
if(TARGET zarvi_test_page_server)
  add_executable(capture_bench ${CMAKE_CURRENT_LIST_DIR}/capture_bench.cpp)
  target_link_libraries(capture_bench PRIVATE zarvi_capture zarvi_capture_records zarvi_capture_devtools zarvi_base
                                        zarvi_test_page_server zarvi_test_support)
  target_compile_definitions(capture_bench PRIVATE ZARVI_BENCH_SOURCE_DIR="${CMAKE_CURRENT_LIST_DIR}")
  zarvi_warnings(capture_bench)
endif()
