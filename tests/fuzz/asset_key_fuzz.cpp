// Fuzzes the asset lookup over the embedded catalog: the input is a path as a request spells it.
// Its key form is canonical, and a lookup finds only the entry of exactly that key, whose stream
// decodes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "context/asset_table.h"
#include "fuzz_check.h"

namespace {

using namespace zarvi::context;

void check_lookup(const AssetTable& table, std::string_view key) {
  const auto entry = asset_find(table, key);
  if (!entry) return;
  ZARVI_FUZZ_CHECK(entry->key == key);
  ZARVI_FUZZ_CHECK(asset_get(table, key).has_value());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  static const AssetTable table = embedded_asset_table();

  const std::string key = asset_key_from_path(input);
  ZARVI_FUZZ_CHECK(key.starts_with('/'));
  ZARVI_FUZZ_CHECK(key == "/" || !key.ends_with('/'));
  ZARVI_FUZZ_CHECK(key.find("//") == std::string::npos);
  ZARVI_FUZZ_CHECK(key.find('\\') == std::string::npos);
  ZARVI_FUZZ_CHECK(asset_key_from_path(key) == key);

  check_lookup(table, key);
  check_lookup(table, input);
  return 0;
}
