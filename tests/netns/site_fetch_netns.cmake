# site_fetch against the test network: site.test, www.site.test and sub.site.test over http and
# https, with the scripted pages of netns_servers.py.
zarvi_netns_gtest(site_fetch_netns_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/site_fetch_netns_test.cpp
  DEPS remote_fetch_netns_fixture zarvi_site_fetch
  TIMEOUT 300)

# site_fetch from the main window, through the real main dispatcher.
zarvi_command_paths_test(site_fetch_paths_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/site_fetch_paths_test.cpp)
