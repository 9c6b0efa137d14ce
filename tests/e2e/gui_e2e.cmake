# The graphical application under Xvfb: the real `zarvi` executable, and a small program that puts
# the real main command dispatcher behind two windows so that calls can come from either. The
# self-test harness is built again here pointing at that program.
add_executable(zarvi_gui_dispatch_app gui_dispatch_app_main.cpp gui_test_app.cpp harness/app_side.cpp)
target_include_directories(zarvi_gui_dispatch_app PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
target_link_libraries(zarvi_gui_dispatch_app PRIVATE zarvi_gui zarvi_assets zarvi_nearby_test_hook zarvi_desktop_integration_test_hook zarvi_base zarvi_catalog_asset_provider zarvi_desktop_integration zarvi_nearby zarvi_shell)
zarvi_warnings(zarvi_gui_dispatch_app)

add_executable(gui_e2e_tests
  gui_app_test.cpp
  gui_capture_session_test.cpp
  gui_dispatch_test.cpp
  gui_reword_generate_test.cpp
  gui_reword_page_calls.cpp
  gui_reword_staging_test.cpp
  gui_window_placement_test.cpp
  gui_e2e_support.cpp
  ${PROJECT_SOURCE_DIR}/tests/unit/reword/reword_model_folder.cpp
  ${PROJECT_SOURCE_DIR}/tests/unit/reword/tiny_decoder.cpp
  harness/selftest_app.cpp
  harness/xvfb_server.cpp)
target_include_directories(gui_e2e_tests PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
target_link_libraries(gui_e2e_tests PRIVATE zarvi_test_support nlohmann_json::nlohmann_json PkgConfig::ZARVI_E2E_XLIB
                                            GTest::gtest GTest::gtest_main zarvi_net zarvi_reword_tokenizer)
# The rewording tests work out the tiny model's answer with the tokenizer and the prompt format.
target_link_libraries(gui_e2e_tests PRIVATE zarvi_reword_generation)
# The native dispatch tests hold the peer's end of a session.
target_link_libraries(gui_e2e_tests PRIVATE zarvi_native_sessions)
target_compile_definitions(gui_e2e_tests PRIVATE
    ZARVI_BINARY_DIR="${PROJECT_BINARY_DIR}"
    ZARVI_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    ZARVI_EXECUTABLE="$<TARGET_FILE:zarvi>"
    ZARVI_SELFTEST_APP="$<TARGET_FILE:zarvi_gui_dispatch_app>")
add_dependencies(gui_e2e_tests zarvi zarvi_gui_dispatch_app)
zarvi_warnings(gui_e2e_tests)
add_test(NAME gui_e2e COMMAND gui_e2e_tests --gtest_output=xml:${CMAKE_CURRENT_BINARY_DIR}/gui_e2e.xml)
set_tests_properties(gui_e2e PROPERTIES LABELS e2e TIMEOUT 600)

# One suite of e2e tests against the real `zarvi` and a test program (APP): the shared support is
# built into each, since it reads the programs' paths from its compile definitions.
function(zarvi_gui_e2e_suite name)
  cmake_parse_arguments(ARG "" "APP" "SOURCES;LIBS;DEFINITIONS;DEPENDS;LABELS" ${ARGN})
  add_executable(${name}_tests ${ARG_SOURCES} gui_e2e_support.cpp harness/selftest_app.cpp harness/xvfb_server.cpp)
  target_include_directories(${name}_tests PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${name}_tests PRIVATE ${ARG_LIBS} zarvi_test_support nlohmann_json::nlohmann_json
                                              PkgConfig::ZARVI_E2E_XLIB GTest::gtest GTest::gtest_main)
  target_compile_definitions(${name}_tests PRIVATE
      ZARVI_BINARY_DIR="${PROJECT_BINARY_DIR}"
      ZARVI_EXECUTABLE="$<TARGET_FILE:zarvi>"
      ZARVI_SELFTEST_APP="$<TARGET_FILE:${ARG_APP}>"
      ${ARG_DEFINITIONS})
  add_dependencies(${name}_tests zarvi ${ARG_APP} ${ARG_DEPENDS})
  zarvi_warnings(${name}_tests)
  add_test(NAME ${name} COMMAND ${name}_tests --gtest_output=xml:${CMAKE_CURRENT_BINARY_DIR}/${name}.xml)
  set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}" TIMEOUT 600)
endfunction()

# Recent exports and reveal, the hot folder, wallpaper and colour through the real dispatcher; a
# stand-in file manager on a private session bus for reveal.
pkg_check_modules(ZARVI_E2E_GIO REQUIRED IMPORTED_TARGET gio-2.0)
add_executable(zarvi_file_manager_stub file_manager_stub_main.cpp)
target_link_libraries(zarvi_file_manager_stub PRIVATE PkgConfig::ZARVI_E2E_GIO)
zarvi_warnings(zarvi_file_manager_stub)

zarvi_gui_e2e_suite(gui_desktop_e2e
  APP zarvi_gui_dispatch_app
  SOURCES gui_hot_folder_test.cpp gui_recent_exports_test.cpp gui_wallpaper_colour_test.cpp
  DEFINITIONS ZARVI_FILE_MANAGER_STUB="$<TARGET_FILE:zarvi_file_manager_stub>"
  DEPENDS zarvi_file_manager_stub
  LABELS e2e)

# The tray: the real `zarvi` on a private session bus with our own StatusNotifierWatcher peer, and
# with a stand-in indicator library that lacks the indicator's functions.
add_library(zarvi_no_indicator SHARED gui_tray_no_indicator.cpp)
set_target_properties(zarvi_no_indicator PROPERTIES
    OUTPUT_NAME ayatana-appindicator3 SUFFIX ".so.1" NO_SONAME ON
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/no_indicator)
zarvi_gui_e2e_suite(gui_tray_e2e
  APP zarvi_gui_dispatch_app
  SOURCES gui_tray_test.cpp
  LIBS zarvi_context zarvi_e2e_png
  DEFINITIONS ZARVI_TRAY_WATCHER="${PROJECT_SOURCE_DIR}/tests/peers/status_notifier_watcher.py"
              ZARVI_NO_INDICATOR_DIR="${CMAKE_CURRENT_BINARY_DIR}/no_indicator"
  DEPENDS zarvi_no_indicator
  LABELS e2e peer)
# Once, in a full parallel run, the indicator library's own session-bus connection failed within
# seconds (it then built its watcher proxy on no connection and never registered); alone it has
# not failed. Until that is understood the suite runs by itself.
set_tests_properties(gui_tray_e2e PROPERTIES RUN_SERIAL TRUE)

# OAuth sign-in from the main window: a recording xdg-open and a TCP client as the browser.
zarvi_gui_e2e_suite(gui_oauth_e2e
  APP zarvi_gui_dispatch_app
  SOURCES gui_oauth_test.cpp
  LIBS zarvi_base
  LABELS e2e)

# The main window when the web process behind its page is killed: its page comes back, or its own
# stopped page when it keeps ending.
zarvi_gui_e2e_suite(gui_web_process_e2e
  APP zarvi_gui_dispatch_app
  SOURCES gui_web_process_test.cpp
  LIBS zarvi_e2e_png
  LABELS e2e)

# The application menu and the presentation window: a program with the graphical run's menu,
# menu-event handler, dispatcher, access check and presentation handlers behind one window.
add_executable(zarvi_gui_menu_app gui_menu_app_main.cpp gui_test_app.cpp harness/app_side.cpp access_selftest_setup.cpp)
target_include_directories(zarvi_gui_menu_app PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
target_link_libraries(zarvi_gui_menu_app PRIVATE zarvi_gui zarvi_assets zarvi_base zarvi_catalog_asset_provider zarvi_shell zarvi_app_plugin_access zarvi_context zarvi_shell_plugins)
zarvi_warnings(zarvi_gui_menu_app)

zarvi_gui_e2e_suite(gui_menu_e2e
  APP zarvi_gui_menu_app
  SOURCES gui_menu_test.cpp gui_presentation_test.cpp gui_menu_support.cpp
  LABELS e2e)
