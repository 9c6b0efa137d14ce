# The configuration constants and the Context record; the catalog itself is zarvi_assets
# (assets.cmake).
zarvi_library(zarvi_context
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/app_config.cpp
    ${CMAKE_CURRENT_LIST_DIR}/context.cpp
    ${CMAKE_CURRENT_LIST_DIR}/default_icon.cpp
    ${CMAKE_CURRENT_LIST_DIR}/package_info.cpp
    ${CMAKE_CURRENT_LIST_DIR}/plugin_settings.cpp
    ${CMAKE_CURRENT_LIST_DIR}/semver.cpp
  DEPS
    zarvi_access zarvi_assets zarvi_base nlohmann_json::nlohmann_json)
