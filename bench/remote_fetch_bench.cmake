# remote_fetch against a bare libcurl transfer of the same request (run inside the test network).
add_executable(remote_fetch_bench ${CMAKE_CURRENT_LIST_DIR}/remote_fetch_bench.cpp)
target_link_libraries(remote_fetch_bench PRIVATE zarvi_web_access zarvi_web_access_policy)
zarvi_warnings(remote_fetch_bench)
