# The real executable, run as a user would: help, version, usage errors, a pending mode.
zarvi_test(startup_integration_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/startup_test.cpp
  LABELS integration)
target_compile_definitions(startup_integration_tests PRIVATE ZARVI_EXE="$<TARGET_FILE:zarvi>")
add_dependencies(startup_integration_tests zarvi)
