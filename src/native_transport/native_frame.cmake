# Native transport framing that needs no Noise: the two frame kinds, lanes, the message plaintext
# and the plate.
zarvi_library(zarvi_native_frame
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/native_frame.cpp
    ${CMAKE_CURRENT_LIST_DIR}/native_lane.cpp
    ${CMAKE_CURRENT_LIST_DIR}/native_plaintext.cpp
    ${CMAKE_CURRENT_LIST_DIR}/native_plate.cpp
  DEPS
    zarvi_base zarvi_net)
