# The real `zarvi --render-server` under the test's own Xvfb, driven by the independent Python
# client of the render protocol (tests/peers/). The fake-host entry stays in tests/integration.
find_package(Python3 COMPONENTS Interpreter REQUIRED)
add_test(NAME render_e2e_peer
  COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tests/peers/render_real_server_test.py
          --zarvi $<TARGET_FILE:zarvi> RealServer HangingJob FifoOutPath EndSignal PageThatCannotLoad WebProcessEnds WithoutHome)
set_tests_properties(render_e2e_peer PROPERTIES LABELS "e2e;peer" TIMEOUT 300)
# The idle exit waits for the real 15 s watchdog period.
add_test(NAME render_e2e_peer_idle
  COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tests/peers/render_real_server_test.py
          --zarvi $<TARGET_FILE:zarvi> IdleExit)
set_tests_properties(render_e2e_peer_idle PROPERTIES LABELS "e2e;peer;slow" TIMEOUT 300)
