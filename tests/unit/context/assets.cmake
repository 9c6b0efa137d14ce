# The embedded asset catalog: pure rules (unit) and the generator and built catalog against real
# folders (integration).
zarvi_test(asset_unit_tests
  SOURCES
    asset_key_test.cpp
    asset_serving_test.cpp
  LABELS unit
  DEPS zarvi_assets)

find_package(OpenSSL 3 REQUIRED COMPONENTS Crypto)
zarvi_test(asset_catalog_tests
  SOURCES
    asset_catalog_test.cpp
    asset_embedded_test.cpp
  LABELS integration
  DEPS zarvi_assets zarvi_catalog_gen_lib OpenSSL::Crypto nlohmann_json::nlohmann_json)
target_compile_definitions(asset_catalog_tests PRIVATE ZARVI_FRONTEND_DIR="${ZARVI_FRONTEND_DIR}")
