# The mDNS engine under record and TXT floods and an address farm with a 50 ms drip: the engine's
# work and its thread's CPU time, and the wait of a command that takes the engine's lock meanwhile.
add_executable(mdns_flood_bench mdns_flood_bench.cpp)
target_include_directories(mdns_flood_bench PRIVATE ${PROJECT_SOURCE_DIR}/tests)
target_link_libraries(mdns_flood_bench PRIVATE zarvi_mdns zarvi_base Threads::Threads)
zarvi_warnings(mdns_flood_bench)
