# The render server on real loopback sockets, with a stand-in for the webview side.
add_library(zarvi_fake_render_host STATIC ${CMAKE_CURRENT_LIST_DIR}/automation/render/fake_host.cpp)
target_link_libraries(zarvi_fake_render_host PUBLIC zarvi_render zarvi_base)
zarvi_warnings(zarvi_fake_render_host)

zarvi_test(automation_render_integration_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/automation/render/server_test.cpp
  LABELS integration
  DEPS zarvi_fake_render_host zarvi_render zarvi_base)

# The same server as a process, for the independent Python client in tests/peers/.
add_executable(render_test_server ${CMAKE_CURRENT_LIST_DIR}/automation/render/test_server.cpp)
target_link_libraries(render_test_server PRIVATE zarvi_fake_render_host zarvi_render zarvi_platform)
zarvi_warnings(render_test_server)

find_package(Python3 COMPONENTS Interpreter REQUIRED)
add_test(NAME render_peer_client
  COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tests/peers/render_client_test.py
          --server $<TARGET_FILE:render_test_server>)
set_tests_properties(render_peer_client PROPERTIES LABELS "integration;peer" TIMEOUT 180)
