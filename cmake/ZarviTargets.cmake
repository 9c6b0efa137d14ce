# Helpers shared by every CMakeLists of the project.

# Headers written at configure time (context/version.h); every target that sees src/ sees them too.
set(ZARVI_GENERATED_INCLUDE_DIR ${PROJECT_BINARY_DIR}/generated)

# Warnings are errors in our own code (never in generated or third-party code).
function(zarvi_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror)
endfunction()

# zarvi_library(name SOURCES ... [DEPS ...]): one static library per subsystem folder.
function(zarvi_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src ${ZARVI_GENERATED_INCLUDE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  zarvi_warnings(${name})
endfunction()

# zarvi_test_executable(name SOURCES ... [DEPS ...]): a GoogleTest program on the test support
# library, with the source and build folders known to it.
function(zarvi_test_executable name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} zarvi_test_support GTest::gtest GTest::gmock GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${ZARVI_GENERATED_INCLUDE_DIR}
                                               ${PROJECT_SOURCE_DIR}/tests)
  target_compile_definitions(${name} PRIVATE
      ZARVI_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
      ZARVI_BINARY_DIR="${PROJECT_BINARY_DIR}")
  zarvi_warnings(${name})
endfunction()

# zarvi_test(name SOURCES ... LABELS ... [DEPS ...]): a GoogleTest executable whose tests are
# registered one by one with ctest and carry the given labels.
function(zarvi_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LABELS;DEPS;ENVIRONMENT" ${ARGN})
  zarvi_test_executable(${name} SOURCES ${ARG_SOURCES} DEPS ${ARG_DEPS})
  gtest_discover_tests(${name}
      DISCOVERY_MODE PRE_TEST
      DISCOVERY_TIMEOUT 60
      PROPERTIES LABELS "${ARG_LABELS}" ENVIRONMENT "${ARG_ENVIRONMENT}")
endfunction()
