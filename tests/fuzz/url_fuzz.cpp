// Fuzzes the URL parser: the first byte picks a base (or none), the rest is the input. Whatever
// the bytes, parsing ends with a URL or an error, and a parsed URL's serialisation parses back to
// the same record.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/url.h"
#include "fuzz_check.h"

namespace {

constexpr std::string_view kBases[] = {
    "", "http://user:pass@example.org:8080/a/b?q#f", "file:///C:/dir/file", "file://server/share/x",
    "sc://host/p/q", "sc:opaque", "about:blank", "https://[::1]/x",
};

void check_round_trip(const zarvi::base::Url& url) {
  const auto again = zarvi::base::parse_url(url.href());
  ZARVI_FUZZ_CHECK(again.has_value());
  ZARVI_FUZZ_CHECK(*again == url);
  ZARVI_FUZZ_CHECK(again->href() == url.href());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::string_view base_text = kBases[data[0] % std::size(kBases)];
  if (base_text.empty()) {
    if (const auto url = zarvi::base::parse_url(input)) check_round_trip(*url);
    return 0;
  }
  const auto base = zarvi::base::parse_url(base_text);
  ZARVI_FUZZ_CHECK(base.has_value());
  if (const auto url = zarvi::base::parse_url(input, &*base)) check_round_trip(*url);
  return 0;
}
