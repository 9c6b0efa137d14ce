# Our mDNS responder as a process, against python3-zeroconf and against itself, in two namespaces
# of the test's own joined by a veth pair. Root only; SKIPPED elsewhere.
add_executable(mdns_driver ${CMAKE_CURRENT_LIST_DIR}/mdns_driver.cpp)
target_link_libraries(mdns_driver PRIVATE zarvi_mdns nlohmann_json::nlohmann_json zarvi_base)
zarvi_warnings(mdns_driver)
add_test(NAME mdns_netns
  COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/mdns_netns_test.py --driver $<TARGET_FILE:mdns_driver>)
set_tests_properties(mdns_netns PROPERTIES
  LABELS "netns;peer;integration" SKIP_RETURN_CODE 77 RUN_SERIAL TRUE TIMEOUT 300)
# Our responder beside Debian's avahi-daemon on one host (its own bus and /run, in the test's
# namespaces). Root only; SKIPPED elsewhere.
add_test(NAME mdns_avahi_netns
  COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/mdns_avahi_netns_test.py --driver $<TARGET_FILE:mdns_driver>)
set_tests_properties(mdns_avahi_netns PROPERTIES
  LABELS "netns;peer;integration" SKIP_RETURN_CODE 77 RUN_SERIAL TRUE TIMEOUT 300)
