# The native listener on every IPv4 interface of a namespace of its own: the sources it serves, the
# handshakes it serves at once, a failed write and a reader thread that cannot start.
zarvi_netns_gtest(native_transport_netns_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/native_transport_netns_test.cpp
  DEPS native_session_support nearby_exchange_support zarvi_base zarvi_native_frame zarvi_native_handshake
       zarvi_native_sessions zarvi_native_test_hook zarvi_noise zarvi_net
  LABELS integration
  TIMEOUT 300)
