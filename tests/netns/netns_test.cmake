# Registration of tests that run inside a network namespace of their own (see README.md).
# Included by this folder's CMakeLists; a test folder processed earlier may include it as well.
include_guard(GLOBAL)

find_package(Python3 COMPONENTS Interpreter REQUIRED)
set(ZARVI_NETNS_RUN ${CMAKE_CURRENT_LIST_DIR}/netns_run.py)

# zarvi_netns_test(NAME <name> COMMAND <cmd...> [LABELS <label...>] [TIMEOUT <seconds>])
# Runs `netns_run.py -- <cmd...>`: the command sees the test network, ZARVI_NETNS_STATE and
# ZARVI_NETNS_CA. Labelled "netns" plus LABELS; SKIPPED (77) without root or `ip`; run alone, since
# every run adds a namespace and an /etc/netns entry.
function(zarvi_netns_test)
  cmake_parse_arguments(PARSE_ARGV 0 ARG "" "NAME;TIMEOUT" "COMMAND;LABELS")
  if(NOT ARG_NAME OR NOT ARG_COMMAND)
    message(FATAL_ERROR "zarvi_netns_test needs NAME and COMMAND")
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  # The runner ends the command before ctest would end the runner, so that its teardown still runs.
  math(EXPR command_timeout "${ARG_TIMEOUT} * 9 / 10 - 5")
  add_test(NAME ${ARG_NAME}
    COMMAND ${Python3_EXECUTABLE} ${ZARVI_NETNS_RUN} --timeout ${command_timeout} -- ${ARG_COMMAND})
  set(labels netns ${ARG_LABELS})
  set_tests_properties(${ARG_NAME} PROPERTIES
    LABELS "${labels}"
    SKIP_RETURN_CODE 77
    RUN_SERIAL TRUE
    TIMEOUT ${ARG_TIMEOUT})
endfunction()

# zarvi_netns_gtest(<name> SOURCES ... [DEPS ...] [LABELS ...] [TIMEOUT <seconds>])
# A GoogleTest executable run whole inside one namespace: one ctest test, one set-up. The servers'
# logs then hold every test's traffic, so a test reads what was appended after its own start.
function(zarvi_netns_gtest name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;DEPS;LABELS" ${ARGN})
  zarvi_test_executable(${name} SOURCES ${ARG_SOURCES} DEPS ${ARG_DEPS})
  set(timeout_args)
  if(ARG_TIMEOUT)
    set(timeout_args TIMEOUT ${ARG_TIMEOUT})
  endif()
  zarvi_netns_test(NAME ${name} COMMAND $<TARGET_FILE:${name}> LABELS ${ARG_LABELS} ${timeout_args})
endfunction()
