# A page's write_text_file of 1 KiB against plain writes on the same disk (included from
# bench/CMakeLists.txt).
add_executable(fs_write_bench fs_write_bench.cpp)
target_link_libraries(fs_write_bench PRIVATE zarvi_app_plugin_access zarvi_shell_fs_commands zarvi_context zarvi_access
                                             zarvi_test_support benchmark::benchmark)
zarvi_warnings(fs_write_bench)
