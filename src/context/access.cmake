# The access table of framework commands, the access check and the file-system scope: pure code,
# no GTK, so the shell links it and the tests run it without a display.
zarvi_library(zarvi_access
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/access_glob.cpp
    ${CMAKE_CURRENT_LIST_DIR}/access_table.cpp
    ${CMAKE_CURRENT_LIST_DIR}/access_authority.cpp
    ${CMAKE_CURRENT_LIST_DIR}/access_path.cpp
    ${CMAKE_CURRENT_LIST_DIR}/access_fs_scope.cpp
  DEPS
    zarvi_base nlohmann_json::nlohmann_json)
