# The embedded asset catalog for the fuzz build. The catalog generator needs std::jthread, which
# libc++ 16 lacks, so it is built by the host compiler in a build of its own (only that target)
# and run here exactly as src/context/assets.cmake runs it.
include(ExternalProject)
pkg_check_modules(FUZZ_BROTLIDEC REQUIRED IMPORTED_TARGET libbrotlidec)

find_program(ZARVI_HOST_CXX NAMES g++ REQUIRED)
find_program(ZARVI_HOST_CC NAMES gcc REQUIRED)

set(_host_dir ${CMAKE_CURRENT_BINARY_DIR}/host)
set(_host_gen ${_host_dir}/tools/catalog_gen/zarvi_catalog_gen)
ExternalProject_Add(fuzz_host_catalog_gen
  SOURCE_DIR ${PROJECT_SOURCE_DIR}
  BINARY_DIR ${_host_dir}
  CMAKE_ARGS -DCMAKE_BUILD_TYPE=RelWithDebInfo
             -DCMAKE_CXX_COMPILER=${ZARVI_HOST_CXX}
             -DCMAKE_C_COMPILER=${ZARVI_HOST_CC}
             -DZARVI_BUILD_TESTS=OFF
  BUILD_COMMAND ${CMAKE_COMMAND} --build <BINARY_DIR> --target zarvi_catalog_gen
  BUILD_BYPRODUCTS ${_host_gen}
  INSTALL_COMMAND "")

set(_catalog_dir ${CMAKE_CURRENT_BINARY_DIR}/generated)
set(ZARVI_FUZZ_CATALOG_CPP ${_catalog_dir}/asset_catalog.cpp)
add_custom_command(
  OUTPUT ${ZARVI_FUZZ_CATALOG_CPP} ${_catalog_dir}/asset_catalog.bin
  COMMAND ${_host_gen}
          --frontend ${ZARVI_FRONTEND_DIR}
          --out-dir ${_catalog_dir}
          --depfile ${_catalog_dir}/asset_catalog.d
          --quality ${ZARVI_CATALOG_QUALITY}
  DEPENDS fuzz_host_catalog_gen ${_host_gen}
  DEPFILE ${_catalog_dir}/asset_catalog.d
  COMMENT "Embedding the web application from ${ZARVI_FRONTEND_DIR} for the fuzz build"
  VERBATIM)
set_source_files_properties(${ZARVI_FUZZ_CATALOG_CPP} PROPERTIES
  GENERATED TRUE
  OBJECT_DEPENDS ${_catalog_dir}/asset_catalog.bin)
add_custom_target(fuzz_catalog DEPENDS ${ZARVI_FUZZ_CATALOG_CPP})
