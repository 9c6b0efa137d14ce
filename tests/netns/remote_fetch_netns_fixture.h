// What the remote_fetch tests in the test network share: the request builder, and a fixture that
// remembers where the servers' logs stood when a test began. The whole binary runs inside one
// namespace, so each test looks only at the log lines written after it started.
#pragma once

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "web_access/remote_fetch.h"

namespace zarvi::web_access::testing {

using Json = nlohmann::json;
using Pairs = std::vector<std::pair<std::string, std::string>>;

inline constexpr const char* kNotPublic = "The remote address does not resolve to public network space.";
inline constexpr const char* kUserAgent = "Zarvi/1.0 (+https://zarvi.tools)";

// The lines a server log gained since the mark was made.
class LogMark {
 public:
  explicit LogMark(std::filesystem::path path);
  [[nodiscard]] std::vector<std::string> new_lines() const;

 private:
  std::filesystem::path path_;
  std::size_t start_;
};

[[nodiscard]] RemoteFetchRequest request(std::string method, std::string url, Pairs headers = {},
                                         std::optional<std::vector<std::uint8_t>> body = std::nullopt,
                                         std::optional<std::uint64_t> timeout_ms = std::nullopt);
[[nodiscard]] std::vector<std::uint8_t> bytes_of(std::string_view text);
// The answer's body bytes as a string.
[[nodiscard]] std::string body_text(const Json& answer);
// A query value with every byte outside the unreserved set percent-encoded.
[[nodiscard]] std::string q(std::string_view value);

class RemoteFetchNetns : public ::testing::Test {
 protected:
  void SetUp() override;

  // Every request the HTTPS servers received since the test began, as logged.
  [[nodiscard]] std::vector<Json> received() const;
  // The parsed answer of a fetch that must succeed (the test fails otherwise).
  [[nodiscard]] static Json fetch_json(RemoteFetchRequest fetch);

  std::optional<LogMark> requests_;
  std::optional<LogMark> connections_;
  std::optional<LogMark> dns_;
};

}  // namespace zarvi::web_access::testing
