# Two devices end to end in two namespaces joined by a veth pair (root only; SKIPPED elsewhere):
# each the real main dispatcher behind the stand-in page, with its own home and display.
find_package(Python3 COMPONENTS Interpreter REQUIRED)

add_executable(nearby_discovery_e2e_tests
  nearby_discovery_e2e_test.cpp gui_e2e_support.cpp harness/selftest_app.cpp harness/xvfb_server.cpp)
target_include_directories(nearby_discovery_e2e_tests PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
target_link_libraries(nearby_discovery_e2e_tests PRIVATE zarvi_base zarvi_test_support nlohmann_json::nlohmann_json
                                                         PkgConfig::ZARVI_E2E_XLIB GTest::gtest GTest::gtest_main)
target_compile_definitions(nearby_discovery_e2e_tests PRIVATE
    ZARVI_BINARY_DIR="${PROJECT_BINARY_DIR}"
    ZARVI_EXECUTABLE="$<TARGET_FILE:zarvi>"
    ZARVI_SELFTEST_APP="$<TARGET_FILE:zarvi_gui_dispatch_app>")
add_dependencies(nearby_discovery_e2e_tests zarvi zarvi_gui_dispatch_app)
zarvi_warnings(nearby_discovery_e2e_tests)
add_test(NAME nearby_discovery_e2e
  COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tests/netns/netns_pair.py --timeout 530
          -- $<TARGET_FILE:nearby_discovery_e2e_tests>)
set_tests_properties(nearby_discovery_e2e PROPERTIES
  LABELS "e2e;netns;slow" SKIP_RETURN_CODE 77 RUN_SERIAL TRUE TIMEOUT 600)
