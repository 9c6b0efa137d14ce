/*
 * Reads the job time limit from the environment through a strict parser, falling back to the
 * default for unusable values.
 */
#include "automation/cli_timeout.h"

#include <charconv>

namespace zarvi::automation {

std::optional<std::uint64_t> parse_seconds_setting(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  // std::from_chars takes no plus sign, so one was removed above: "+90" gives 90, "++90" stops
  // here.
  if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // "90s" parses as 90 but leaves the "s", so it is refused, as is a number too large for 64 bits.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::uint64_t cli_timeout_secs(const platform::EnvironmentLookup& env) {
  const std::optional<std::string> value = env("ZARVI_CLI_TIMEOUT");
  if (!value) return kCliTimeoutDefaultSecs;
  const std::optional<std::uint64_t> secs = parse_seconds_setting(*value);
  return secs && *secs != 0 ? *secs : kCliTimeoutDefaultSecs;
}

}  // namespace zarvi::automation
