# The shared TCP listener over real loopback sockets.
zarvi_test(net_integration_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/platform/net/tcp_listener_test.cpp
  LABELS integration
  DEPS zarvi_net zarvi_base)
