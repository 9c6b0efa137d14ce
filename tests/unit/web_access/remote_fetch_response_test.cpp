#include "web_access/remote_fetch_response.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>

namespace zarvi::web_access {
namespace {

TEST(RemoteFetchResponse, NamesStatusesByTheTable) {
  const std::pair<std::uint16_t, std::string_view> cases[] = {
      {100, "Continue"},
      {200, "OK"},
      {203, "Non Authoritative Information"},
      {207, "Multi-Status"},
      {299, ""},
      {306, ""},
      {308, "Permanent Redirect"},
      {404, "Not Found"},
      {413, "Payload Too Large"},
      {418, "I'm a teapot"},
      {422, "Unprocessable Entity"},
      {509, ""},
      {511, "Network Authentication Required"},
      {0, ""},
      {999, ""},
      {65535, ""},
  };
  for (const auto& [code, phrase] : cases) EXPECT_EQ(status_text(code), phrase) << code;
}

TEST(RemoteFetchResponse, CollectsOnlyVisibleHeaderValues) {
  platform::http::HeaderMap map;
  map.append("Content-Type", "text/plain");
  map.append("x-tab", "a\tb");
  map.append("x-high", "caf\xC3\xA9");
  map.append("x-byte-80", "\x80");
  map.append("x-control", "a\x01");
  map.append("x-del", "a\x7F");
  map.append("x-lf", "a\nb");
  map.append("set-cookie", "one");
  map.append("x-empty", "");
  map.append("Set-Cookie", "two");
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"content-type", "text/plain"}, {"x-tab", "a\tb"}, {"set-cookie", "one"}, {"set-cookie", "two"},
      {"x-empty", ""},
  };
  EXPECT_EQ(collect_response_headers(map), expected);
}

TEST(RemoteFetchResponse, WritesTheCompactJsonText) {
  const RemoteFetchResponse response{
      .status = 200,
      .status_text = "OK",
      .url = "https://a.example/x?q=\"1\"\\",
      .headers = {{"x-tab", "a\tb"}, {"x-quote", "say \"hi\" \\o/"}, {"set-cookie", "1"}, {"set-cookie", "2"}},
      .body = std::string("\x00\x09\x0A\x63\x64\xFF", 6),
  };
  EXPECT_EQ(remote_fetch_response_to_json(response),
            R"({"status":200,"statusText":"OK","url":"https://a.example/x?q=\"1\"\\",)"
            R"("headers":[["x-tab","a\tb"],["x-quote","say \"hi\" \\o/"],["set-cookie","1"],["set-cookie","2"]],)"
            R"("body":[0,9,10,99,100,255]})");
}

TEST(RemoteFetchResponse, WritesEmptyListsAndEmptyPhrase) {
  const RemoteFetchResponse response{
      .status = 299, .status_text = "", .url = "https://a.example/", .headers = {}, .body = ""};
  EXPECT_EQ(remote_fetch_response_to_json(response),
            R"({"status":299,"statusText":"","url":"https://a.example/","headers":[],"body":[]})");
}

// Every byte value in every string comes back from a JSON reader as it went in (bytes that are
// not UTF-8 as U+FFFD), and every body byte as its number.
TEST(RemoteFetchResponse, WritesJsonAReaderReadsBack) {
  std::string every_ascii;
  for (int c = 0; c < 0x80; ++c) every_ascii.push_back(static_cast<char>(c));
  std::string body;
  for (int c = 0; c < 0x100; ++c) body.push_back(static_cast<char>(c));
  const RemoteFetchResponse response{
      .status = 404,
      .status_text = std::string(status_text(404)),
      .url = every_ascii,
      .headers = {{"caf\xC3\xA9", "\xFF" "a\xC3"}},
      .body = body,
  };
  const auto json = nlohmann::json::parse(remote_fetch_response_to_json(response));
  EXPECT_EQ(json.at("status"), 404);
  EXPECT_EQ(json.at("statusText"), "Not Found");
  EXPECT_EQ(json.at("url"), every_ascii);
  EXPECT_EQ(json.at("headers"), nlohmann::json::parse(R"([["café","\ufffda\ufffd"]])"));
  ASSERT_EQ(json.at("body").size(), 256u);
  for (int c = 0; c < 0x100; ++c) EXPECT_EQ(json.at("body")[static_cast<std::size_t>(c)], c);
  std::vector<std::string> keys;
  const auto ordered = nlohmann::ordered_json::parse(remote_fetch_response_to_json(response));
  for (auto it = ordered.begin(); it != ordered.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"status", "statusText", "url", "headers", "body"}));
}

}  // namespace
}  // namespace zarvi::web_access
