// Replays every request of the render request seed corpus and compares each answer, byte for
// byte, with the one recorded in tests/fixtures/render_request/answers.txt. The error texts reach
// clients, so a change of wording or of a reported line or column shows up here.
//
// After a deliberate change, or with new seeds, write the answers anew by running this test with
// ZARVI_RECORD_RENDER_ANSWERS set to the fixture's path, and review the difference.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "automation/render/frame.h"
#include "automation/render/request.h"

namespace zarvi::automation::render {
namespace {

namespace fs = std::filesystem;

const fs::path kCorpus = fs::path(ZARVI_SOURCE_DIR) / "tests/fuzz/corpus/render_request";
const fs::path kAnswers = fs::path(ZARVI_SOURCE_DIR) / "tests/fixtures/render_request/answers.txt";

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Printable ASCII stays as it is; every other byte, the quote and the backslash become \xHH, so
// that each answer is one line of the fixture whatever bytes it holds.
std::string escaped(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7F && c != '"' && c != '\\') {
      out += c;
    } else {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", byte);
      out += hex;
    }
  }
  return out + "\"";
}

std::string optional_text(const std::optional<std::string>& value) {
  return value ? escaped(*value) : "absent";
}

std::string answer_for(std::string_view body) {
  const auto read = parse_render_request(body);
  if (!read) return "error " + escaped(read.error());
  std::string out = "request token=" + escaped(read->token) + " op=" + optional_text(read->op) +
                    " toolUrl=" + optional_text(read->tool_url) + " toolId=" + optional_text(read->tool_id) +
                    " query=" + optional_text(read->query) + " format=" + optional_text(read->format) +
                    " params=";
  if (read->params) {
    out += "{";
    for (const auto& [key, value] : *read->params) out += escaped(key) + ":" + escaped(value) + ",";
    out += "}";
  } else {
    out += "absent";
  }
  return out + " outPath=" + optional_text(read->out_path);
}

// The body that a connection sending these bytes would deliver to the request reader, if any.
std::optional<std::string_view> framed_body(std::string_view bytes) {
  if (bytes.size() < 4) return std::nullopt;
  std::uint32_t length = 0;
  for (int i = 0; i < 4; ++i) length = (length << 8) | static_cast<unsigned char>(bytes[i]);
  if (length == 0 || length > kRequestLimit || bytes.size() - 4 < length) return std::nullopt;
  return bytes.substr(4, length);
}

// "<seed> body: <answer>" for every seed read whole as a body, and "<seed> frame: <answer>"
// for every seed that also carries a frame.
std::map<std::string, std::string> corpus_answers() {
  std::vector<fs::path> seeds;
  for (const auto& entry : fs::directory_iterator(kCorpus)) {
    if (entry.is_regular_file()) seeds.push_back(entry.path());
  }
  std::map<std::string, std::string> answers;
  for (const fs::path& seed : seeds) {
    const std::string bytes = read_file(seed);
    const std::string name = seed.filename().string();
    answers[name + " body"] = answer_for(bytes);
    if (auto body = framed_body(bytes)) answers[name + " frame"] = answer_for(*body);
  }
  return answers;
}

std::map<std::string, std::string> recorded_answers() {
  std::map<std::string, std::string> answers;
  std::ifstream in(kAnswers, std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    const auto colon = line.find(": ");
    if (line.empty() || line.starts_with('#') || colon == std::string::npos) continue;
    answers[line.substr(0, colon)] = line.substr(colon + 2);
  }
  return answers;
}

TEST(RenderRequestCorpus, EveryAnswerIsTheRecordedOne) {
  const auto answers = corpus_answers();
  if (const char* record = std::getenv("ZARVI_RECORD_RENDER_ANSWERS")) {
    std::ofstream out(record, std::ios::binary);
    out << "# Answers of the request reader for tests/fuzz/corpus/render_request, one per seed read\n"
           "# as a body and one per seed that carries a frame. Non-ASCII bytes, quotes and\n"
           "# backslashes are written as \\xHH.\n";
    for (const auto& [key, answer] : answers) out << key << ": " << answer << "\n";
    ASSERT_TRUE(out.good()) << record;
    GTEST_SKIP() << "answers written to " << record;
  }
  const auto recorded = recorded_answers();
  ASSERT_FALSE(recorded.empty()) << kAnswers;
  for (const auto& [key, answer] : answers) {
    const auto found = recorded.find(key);
    if (found == recorded.end()) {
      ADD_FAILURE() << "no recorded answer for " << key << "; today's: " << answer;
      continue;
    }
    EXPECT_EQ(answer, found->second) << key;
  }
  for (const auto& [key, answer] : recorded) {
    EXPECT_TRUE(answers.contains(key)) << "recorded answer without a seed: " << key;
  }
}

}  // namespace
}  // namespace zarvi::automation::render
