# The embedded asset catalog: zarvi_catalog_gen turns the frontend folder into C++ tables and a
# blob in the build tree; its depfile names every frontend file and folder, so editing, adding or
# removing a file re-runs it on the next build.
pkg_check_modules(BROTLIDEC REQUIRED IMPORTED_TARGET libbrotlidec)
set(ZARVI_CATALOG_QUALITY 9 CACHE STRING "Brotli quality (0..11) of the embedded asset catalog")

set(ZARVI_CATALOG_DIR ${CMAKE_CURRENT_BINARY_DIR}/generated)
add_custom_command(
  OUTPUT ${ZARVI_CATALOG_DIR}/asset_catalog.cpp ${ZARVI_CATALOG_DIR}/asset_catalog.bin
  COMMAND zarvi_catalog_gen
          --frontend ${ZARVI_FRONTEND_DIR}
          --out-dir ${ZARVI_CATALOG_DIR}
          --depfile ${ZARVI_CATALOG_DIR}/asset_catalog.d
          --quality ${ZARVI_CATALOG_QUALITY}
  DEPENDS zarvi_catalog_gen
  DEPFILE ${ZARVI_CATALOG_DIR}/asset_catalog.d
  COMMENT "Embedding the web application from ${ZARVI_FRONTEND_DIR}"
  VERBATIM)
set_source_files_properties(${ZARVI_CATALOG_DIR}/asset_catalog.cpp PROPERTIES
  GENERATED TRUE
  OBJECT_DEPENDS ${ZARVI_CATALOG_DIR}/asset_catalog.bin)

zarvi_library(zarvi_assets
  SOURCES
    asset_bytes.cpp
    asset_table.cpp
    asset_serving.cpp
    ${ZARVI_CATALOG_DIR}/asset_catalog.cpp
  DEPS
    zarvi_base PkgConfig::BROTLIDEC)
