# remote_fetch against the test network: the fast tests in one namespace, and the full-size body
# limits (256 MiB each way) in another, labelled slow.
add_library(remote_fetch_netns_fixture STATIC ${CMAKE_CURRENT_LIST_DIR}/remote_fetch_netns_fixture.cpp)
target_link_libraries(remote_fetch_netns_fixture PUBLIC zarvi_web_access zarvi_base GTest::gtest nlohmann_json::nlohmann_json)
target_include_directories(remote_fetch_netns_fixture PUBLIC ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
zarvi_warnings(remote_fetch_netns_fixture)

zarvi_netns_gtest(remote_fetch_netns_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/remote_fetch_netns_test.cpp
  DEPS remote_fetch_netns_fixture
  TIMEOUT 300)
zarvi_netns_gtest(remote_fetch_limits_netns_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/remote_fetch_limits_netns_test.cpp
  DEPS remote_fetch_netns_fixture
  LABELS slow
  TIMEOUT 600)
