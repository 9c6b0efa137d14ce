# Native transport framing: lanes, plaintext and plate on their own (unit), frames over real
# loopback connections (integration).
zarvi_test(native_frame_unit_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/native_frame_lane_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/native_frame_plate_test.cpp
  LABELS unit
  DEPS zarvi_native_frame)

zarvi_test(native_frame_socket_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/native_frame_test.cpp
  LABELS integration
  DEPS zarvi_native_frame zarvi_base zarvi_net)
