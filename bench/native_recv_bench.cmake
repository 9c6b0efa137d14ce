# One native_recv of a full inbox in a real window on a private Xvfb: the program's peak memory
# above its level before the call and the main thread's time (included from bench/CMakeLists.txt).
if(NOT TARGET native_session_support)
  message(FATAL_ERROR "native_recv_bench needs the tests (ZARVI_BUILD_TESTS) for its loopback peer")
endif()
add_executable(native_recv_bench
  native_recv_bench.cpp
  ${PROJECT_SOURCE_DIR}/tests/e2e/harness/xvfb_server.cpp)
target_include_directories(native_recv_bench PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
target_link_libraries(native_recv_bench PRIVATE native_session_support zarvi_native_commands zarvi_native_sessions
                                                zarvi_native_test_hook zarvi_shell zarvi_catalog_asset_provider zarvi_assets zarvi_base
                                                zarvi_test_support PkgConfig::ZARVI_BENCH_WEBKIT
                                                PkgConfig::ZARVI_BENCH_XLIB)
zarvi_warnings(native_recv_bench)
