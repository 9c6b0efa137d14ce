# Native sessions: registry, listener, pump and page commands between two registries over real
# loopback connections (integration).

add_library(native_session_support STATIC ${CMAKE_CURRENT_LIST_DIR}/native_session_support.cpp)
target_link_libraries(native_session_support PUBLIC zarvi_native_sessions zarvi_native_handshake zarvi_nearby zarvi_native_frame zarvi_native_test_hook zarvi_nearby_test_hook
                                                    zarvi_test_support GTest::gtest)
target_include_directories(native_session_support PUBLIC ${CMAKE_CURRENT_LIST_DIR} ${PROJECT_SOURCE_DIR}/src)
zarvi_warnings(native_session_support)

zarvi_test(native_session_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/native_sessions_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/native_session_pump_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/native_session_commands_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/native_session_flood_test.cpp
  LABELS integration
  DEPS native_session_support zarvi_native_commands zarvi_native_sessions zarvi_base zarvi_native_frame zarvi_native_test_hook zarvi_net zarvi_nearby_test_hook)
