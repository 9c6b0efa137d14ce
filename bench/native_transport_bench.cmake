# The native transport on loopback: throughput against OpenSSL's own ChaCha20-Poly1305, and the
# handshake's latency.
find_package(OpenSSL 3 REQUIRED COMPONENTS Crypto)
add_executable(native_transport_bench ${CMAKE_CURRENT_LIST_DIR}/native_transport_bench.cpp)
target_link_libraries(native_transport_bench PRIVATE zarvi_native_handshake zarvi_native_frame zarvi_noise zarvi_net zarvi_base
                      zarvi_nearby_test_hook
                      OpenSSL::Crypto benchmark::benchmark)
zarvi_warnings(native_transport_bench)
