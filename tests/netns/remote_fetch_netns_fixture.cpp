/*
 * Counts the lines of three server logs as a test starts, and later hands back only what was added
 * since, with the lines of requests.log parsed as JSON. Small helpers build a request and unpack
 * an answer, while fetch_json runs a fetch and records a test failure if it yields no answer.
 * SetUp has to run first, because the marks it fills are dereferenced without a check.
 */
#include "netns/remote_fetch_netns_fixture.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>

#include "base/percent_encoding.h"

namespace zarvi::web_access::testing {

namespace {

// A file that cannot be opened gives an empty list, so a mark made before its log exists starts at
// 0.
std::vector<std::string> lines_of(const std::filesystem::path& path) {
  std::vector<std::string> lines;
  std::ifstream in(path, std::ios::binary);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace

LogMark::LogMark(std::filesystem::path path) : path_(std::move(path)), start_(lines_of(path_).size()) {}

std::vector<std::string> LogMark::new_lines() const {
  auto lines = lines_of(path_);
  // The min keeps the erase in range: with a mark of 5 and only 3 lines in the log, all 3 go and
  // the result is empty.
  lines.erase(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(std::min(start_, lines.size())));
  return lines;
}

RemoteFetchRequest request(std::string method, std::string url, Pairs headers,
                           std::optional<std::vector<std::uint8_t>> body, std::optional<std::uint64_t> timeout_ms) {
  return RemoteFetchRequest{.method = std::move(method), .url = std::move(url), .headers = std::move(headers),
                            .body = std::move(body), .timeout_ms = timeout_ms};
}

std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

std::string body_text(const Json& answer) {
  std::string body;
  for (const Json& byte : answer.at("body")) body.push_back(static_cast<char>(byte.get<int>()));
  return body;
}

std::string q(std::string_view value) { return base::percent_encode(value); }

void RemoteFetchNetns::SetUp() {
  const char* state = std::getenv("ZARVI_NETNS_STATE");
  if (state == nullptr || *state == '\0') {
    GTEST_SKIP() << "runs inside the test network (netns_run.py sets ZARVI_NETNS_STATE)";
  }
  const std::filesystem::path folder(state);
  requests_.emplace(folder / "requests.log");
  connections_.emplace(folder / "connections.log");
  dns_.emplace(folder / "dns.log");
}

std::vector<Json> RemoteFetchNetns::received() const {
  std::vector<Json> records;
  for (const std::string& line : requests_->new_lines()) records.push_back(Json::parse(line));
  return records;
}

Json RemoteFetchNetns::fetch_json(RemoteFetchRequest fetch) {
  // Copied before the move, because the failure message still needs the URL.
  const std::string url = fetch.url;
  auto answer = remote_fetch(std::move(fetch));
  if (!answer) {
    ADD_FAILURE() << url << ": " << answer.error();
    // ADD_FAILURE does not end the test, so callers go on with an empty object and their value()
    // calls fall back to the defaults.
    return Json::object();
  }
  return Json::parse(*answer);
}

}  // namespace zarvi::web_access::testing
