# The graphical application under Xvfb: the real `zarvi` executable, and a small program that puts
# the real main command dispatcher behind two windows so that calls can come from either. The
# self-test harness is built again here pointing at that program.
add_executable(zarvi_gui_dispatch_app gui_dispatch_app_main.cpp)
target_include_directories(zarvi_gui_dispatch_app PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
target_link_libraries(zarvi_gui_dispatch_app PRIVATE zarvi_gui zarvi_assets)
zarvi_warnings(zarvi_gui_dispatch_app)

add_executable(gui_e2e_tests
  gui_app_test.cpp
  gui_capture_session_test.cpp
  gui_dispatch_test.cpp
  gui_reword_staging_test.cpp
  gui_window_placement_test.cpp
  gui_e2e_support.cpp
  harness/selftest_app.cpp
  harness/xvfb_server.cpp)
target_include_directories(gui_e2e_tests PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
target_link_libraries(gui_e2e_tests PRIVATE zarvi_test_support nlohmann_json::nlohmann_json PkgConfig::ZARVI_E2E_XLIB
                                            GTest::gtest GTest::gtest_main)
target_compile_definitions(gui_e2e_tests PRIVATE
    ZARVI_BINARY_DIR="${PROJECT_BINARY_DIR}"
    ZARVI_EXECUTABLE="$<TARGET_FILE:zarvi>"
    ZARVI_SELFTEST_APP="$<TARGET_FILE:zarvi_gui_dispatch_app>")
add_dependencies(gui_e2e_tests zarvi zarvi_gui_dispatch_app)
zarvi_warnings(gui_e2e_tests)
add_test(NAME gui_e2e COMMAND gui_e2e_tests --gtest_output=xml:${CMAKE_CURRENT_BINARY_DIR}/gui_e2e.xml)
set_tests_properties(gui_e2e PROPERTIES LABELS e2e TIMEOUT 600)

# The application menu and the presentation window: a program with the graphical run's menu,
# menu-event handler, dispatcher, access check and presentation handlers behind one window.
add_executable(zarvi_gui_menu_app gui_menu_app_main.cpp access_selftest_setup.cpp)
target_include_directories(zarvi_gui_menu_app PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
target_link_libraries(zarvi_gui_menu_app PRIVATE zarvi_gui zarvi_assets)
zarvi_warnings(zarvi_gui_menu_app)

add_executable(gui_menu_e2e_tests
  gui_menu_test.cpp
  gui_presentation_test.cpp
  gui_menu_support.cpp
  gui_e2e_support.cpp
  harness/selftest_app.cpp
  harness/xvfb_server.cpp)
target_include_directories(gui_menu_e2e_tests PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
target_link_libraries(gui_menu_e2e_tests PRIVATE zarvi_test_support nlohmann_json::nlohmann_json PkgConfig::ZARVI_E2E_XLIB
                                                 GTest::gtest GTest::gtest_main)
target_compile_definitions(gui_menu_e2e_tests PRIVATE
    ZARVI_BINARY_DIR="${PROJECT_BINARY_DIR}"
    ZARVI_EXECUTABLE="$<TARGET_FILE:zarvi>"
    ZARVI_SELFTEST_APP="$<TARGET_FILE:zarvi_gui_menu_app>")
add_dependencies(gui_menu_e2e_tests zarvi zarvi_gui_menu_app)
zarvi_warnings(gui_menu_e2e_tests)
add_test(NAME gui_menu_e2e COMMAND gui_menu_e2e_tests --gtest_output=xml:${CMAKE_CURRENT_BINARY_DIR}/gui_menu_e2e.xml)
set_tests_properties(gui_menu_e2e PROPERTIES LABELS e2e TIMEOUT 600)
