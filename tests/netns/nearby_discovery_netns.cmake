# Discovery between two devices in two namespaces joined by a veth pair, with real responders.
# Root only; SKIPPED elsewhere.
zarvi_test_executable(nearby_discovery_netns_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/nearby_discovery_netns_test.cpp
  DEPS zarvi_nearby_discovery zarvi_native_test_hook zarvi_base zarvi_native_sessions zarvi_nearby_discovery_events
       zarvi_native_handshake zarvi_nearby zarvi_mdns)
add_test(NAME nearby_discovery_netns_tests
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/netns_pair.py --timeout 265
          -- $<TARGET_FILE:nearby_discovery_netns_tests>)
set_tests_properties(nearby_discovery_netns_tests PROPERTIES
  LABELS "netns;integration" SKIP_RETURN_CODE 77 RUN_SERIAL TRUE TIMEOUT 300)
