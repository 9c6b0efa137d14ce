// The web-platform-tests URL cases (tests/fixtures/url/urltestdata.json), read for tests and
// benchmarks. The file writes lone surrogates as "\uD800" escapes, which a JSON reader refuses;
// they become "\uFFFD", as WebIDL's USVString conversion does in a browser.
#pragma once

#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>

#include "base/result.h"

namespace zarvi::testing {

// The path of urltestdata.json in this source tree.
[[nodiscard]] std::filesystem::path url_test_data_path();

// The file's JSON array (comment strings included), or why it could not be read.
[[nodiscard]] Result<nlohmann::json> read_url_test_data(const std::filesystem::path& file);

[[nodiscard]] std::string replace_lone_surrogates(const std::string& json);

}  // namespace zarvi::testing
