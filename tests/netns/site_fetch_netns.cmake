# site_fetch against the test network: site.test, www.site.test and sub.site.test over http and
# https, with the scripted pages of netns_servers.py.
zarvi_netns_gtest(site_fetch_netns_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/site_fetch_netns_test.cpp
  DEPS remote_fetch_netns_fixture zarvi_site_fetch
  TIMEOUT 300)
