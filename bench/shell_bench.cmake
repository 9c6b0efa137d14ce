# The shell's benchmarks (included from bench/CMakeLists.txt). Whole-process figures on a private
# Xvfb, run by shell_bench_runner; the runner reuses the e2e harness's process and X server code.
pkg_check_modules(ZARVI_BENCH_WEBKIT REQUIRED IMPORTED_TARGET webkit2gtk-4.1 gtk+-3.0)

add_executable(shell_bench_app shell_bench_app.cpp)
target_include_directories(shell_bench_app PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(shell_bench_app PRIVATE zarvi_shell zarvi_catalog_asset_provider zarvi_assets zarvi_base PkgConfig::ZARVI_BENCH_WEBKIT)
zarvi_warnings(shell_bench_app)

# Bare WebKitGTK: nothing of ours but the paint-report script.
add_executable(shell_bench_bare_window shell_bench_bare_window.cpp)
target_include_directories(shell_bench_bare_window PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(shell_bench_bare_window PRIVATE PkgConfig::ZARVI_BENCH_WEBKIT Threads::Threads)
zarvi_warnings(shell_bench_bare_window)

if(NOT TARGET zarvi_test_support)
  add_subdirectory(${PROJECT_SOURCE_DIR}/tests/support ${PROJECT_BINARY_DIR}/tests/support)
endif()
pkg_check_modules(ZARVI_BENCH_XLIB REQUIRED IMPORTED_TARGET cairo-xlib x11)
add_executable(shell_bench_runner
  shell_bench_runner.cpp
  ${PROJECT_SOURCE_DIR}/tests/e2e/harness/xvfb_server.cpp)
target_include_directories(shell_bench_runner PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
target_link_libraries(shell_bench_runner PRIVATE zarvi_test_support nlohmann_json::nlohmann_json
                                                 PkgConfig::ZARVI_BENCH_XLIB)
add_dependencies(shell_bench_runner shell_bench_app shell_bench_bare_window)
zarvi_warnings(shell_bench_runner)
