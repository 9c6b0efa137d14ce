# The HTTP client against scripted loopback servers: head, interim blocks, body framing, failures
# by stage, pins.
zarvi_test(http_integration_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/platform/http/http_client_test.cpp
  LABELS integration
  DEPS zarvi_http zarvi_net)
