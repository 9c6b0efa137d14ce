# site_fetch without a network: the head scan, the address rules and the answer's JSON.
zarvi_test(site_fetch_unit_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/head_scan_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/site_fetch_address_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/site_fetch_result_test.cpp
  LABELS unit
  DEPS zarvi_site_fetch zarvi_site_fetch_scan zarvi_http)
