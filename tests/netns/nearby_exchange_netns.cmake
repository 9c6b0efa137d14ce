# The nearby exchange listener on every IPv4 interface of a namespace of its own: the sources it
# serves and its limits.
zarvi_netns_gtest(nearby_exchange_netns_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/nearby_exchange_netns_test.cpp
  DEPS nearby_exchange_support zarvi_base zarvi_nearby zarvi_nearby_test_hook zarvi_net
  LABELS integration
  TIMEOUT 300)
