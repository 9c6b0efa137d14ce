# Desktop integration and the Linux side it needs (single instance, link handler, window state),
# against real files, sockets and processes; no display.
set(_desktop_tests ${CMAKE_CURRENT_LIST_DIR})

zarvi_test(desktop_integration_file_tests
  SOURCES
    ${_desktop_tests}/desktop_integration/desktop_read_file_test.cpp
    ${_desktop_tests}/desktop_integration/launch_args_test.cpp
  LABELS integration
  DEPS zarvi_desktop_integration zarvi_base)

# The hot folder on a real folder (inotify), and recent exports on real files.
zarvi_test(desktop_exports_hot_folder_tests
  SOURCES
    ${_desktop_tests}/desktop_integration/hot_folder_test.cpp
    ${_desktop_tests}/desktop_integration/recent_exports_test.cpp
    ${_desktop_tests}/platform/folder_watcher_test.cpp
  LABELS integration
  DEPS zarvi_desktop_integration zarvi_platform)

zarvi_test(platform_file_integration_tests
  SOURCES
    ${_desktop_tests}/base/file_read_test.cpp
    ${_desktop_tests}/platform/deep_link_registration_test.cpp
    ${_desktop_tests}/platform/private_folder_test.cpp
    ${_desktop_tests}/platform/window_state_test.cpp
  LABELS integration
  DEPS zarvi_platform zarvi_base)

# GIO reads the desktop entry and mimeapps.list the way the desktop does.
pkg_check_modules(ZARVI_TEST_GIO REQUIRED IMPORTED_TARGET gio-unix-2.0)
zarvi_test(link_handler_peer_tests
  SOURCES ${_desktop_tests}/platform/deep_link_gio_peer_test.cpp
  LABELS integration peer
  DEPS zarvi_platform PkgConfig::ZARVI_TEST_GIO)

add_executable(single_instance_helper ${_desktop_tests}/platform/single_instance_helper.cpp)
target_link_libraries(single_instance_helper PRIVATE zarvi_platform)
zarvi_warnings(single_instance_helper)
zarvi_test(single_instance_integration_tests
  SOURCES ${_desktop_tests}/platform/single_instance_test.cpp
  LABELS integration
  DEPS zarvi_platform zarvi_base)
target_compile_definitions(single_instance_integration_tests PRIVATE
    ZARVI_SINGLE_INSTANCE_HELPER="$<TARGET_FILE:single_instance_helper>")
add_dependencies(single_instance_integration_tests single_instance_helper)
