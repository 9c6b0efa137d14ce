#include "web_access/remote_fetch_request.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <variant>

namespace zarvi::web_access {
namespace {

const std::string kPrefix = "invalid args `request` for command `remote_fetch`: ";

RemoteFetchRequest minimal() {
  return {.method = "GET", .url = "https://a.example/", .headers = {}, .body = std::nullopt, .timeout_ms = std::nullopt};
}

TEST(RemoteFetchRequest, ReadsTheArgumentWithTheReadersMessages) {
  struct Case {
    std::string arguments;  // the call's JSON arguments
    std::variant<RemoteFetchRequest, std::string> outcome;  // the record, or the message after the prefix
  };
  const Case cases[] = {
      // Object form.
      {R"({"request":{"method":"GET","url":"https://a.example/"}})", minimal()},
      {R"({"request":{"method":"GET","url":"https://a.example/","headers":[],"body":null,"timeoutMs":null}})",
       minimal()},
      {R"({"request":{"method":"GET","url":"https://a.example/","body":[]}})",
       RemoteFetchRequest{.method = "GET",
                          .url = "https://a.example/",
                          .headers = {},
                          .body = std::vector<std::uint8_t>{},
                          .timeout_ms = std::nullopt}},
      {R"({"request":{"url":"u","method":"PUT","headers":[["A","b"],["a","c"]],"body":[0,7,255],
                      "timeoutMs":18446744073709551615}})",
       RemoteFetchRequest{.method = "PUT",
                          .url = "u",
                          .headers = {{"A", "b"}, {"a", "c"}},
                          .body = std::vector<std::uint8_t>{0, 7, 255},
                          .timeout_ms = 18446744073709551615u}},
      {R"({"request":{"method":"GET","url":"https://a.example/","timeout":5,"TimeoutMs":7,"x":{}}})", minimal()},
      {R"({"request":{"Method":"GET","url":"u"}})", "missing field `method`"},
      {R"({"request":{}})", "missing field `method`"},
      {R"({"request":{"method":"GET"}})", "missing field `url`"},
      {R"({"request":{"method":"GET","url":"u","headers":null}})", "invalid type: null, expected a sequence"},
      {R"({"request":{"method":"GET","url":"u","headers":{}}})", "invalid type: map, expected a sequence"},
      {R"({"request":{"url":5,"method":"GET","body":"x"}})",
       R"(invalid type: string "x", expected a sequence)"},
      {R"({"request":{"method":5,"url":"u"}})", "invalid type: integer `5`, expected a string"},
      {R"({"request":{"method":"GET","url":null}})", "invalid type: null, expected a string"},
      {R"({"request":{"method":"GET","url":"u","headers":[["a","b","c"]]}})",
       "invalid length 3, expected fewer elements in array"},
      {R"({"request":{"method":"GET","url":"u","headers":[["a"]]}})",
       "invalid length 1, expected a tuple of size 2"},
      {R"({"request":{"method":"GET","url":"u","headers":[[]]}})", "invalid length 0, expected a tuple of size 2"},
      {R"({"request":{"method":"GET","url":"u","headers":["ab"]}})",
       R"(invalid type: string "ab", expected a tuple of size 2)"},
      {R"({"request":{"method":"GET","url":"u","headers":[["a",1]]}})",
       "invalid type: integer `1`, expected a string"},
      {R"({"request":{"method":"GET","url":"u","body":[256]}})", "invalid value: integer `256`, expected u8"},
      {R"({"request":{"method":"GET","url":"u","body":[-1]}})", "invalid value: integer `-1`, expected u8"},
      {R"({"request":{"method":"GET","url":"u","body":[1.5]}})", "invalid type: floating point `1.5`, expected u8"},
      {R"({"request":{"method":"GET","url":"u","body":{}}})", "invalid type: map, expected a sequence"},
      {R"({"request":{"method":"GET","url":"u","timeoutMs":-1}})", "invalid value: integer `-1`, expected u64"},
      {R"({"request":{"method":"GET","url":"u","timeoutMs":1.5}})",
       "invalid type: floating point `1.5`, expected u64"},
      {R"({"request":{"method":"GET","url":"u","timeoutMs":1e3}})",
       "invalid type: floating point `1000.0`, expected u64"},
      {R"({"request":{"method":"GET","url":"u","timeoutMs":"5"}})", R"(invalid type: string "5", expected u64)"},
      {R"({"request":{"method":"GET","url":"u","timeoutMs":true}})",
       "invalid type: boolean `true`, expected u64"},
      // Array form.
      {R"({"request":["GET","https://a.example/",[],null,null]})", minimal()},
      {R"({"request":[]})", "invalid length 0, expected struct RemoteFetchRequest with 5 elements"},
      {R"({"request":["GET"]})", "invalid length 1, expected struct RemoteFetchRequest with 5 elements"},
      {R"({"request":["GET","u"]})", "invalid length 3, expected struct RemoteFetchRequest with 5 elements"},
      {R"({"request":["GET","u",[]]})", "invalid length 3, expected struct RemoteFetchRequest with 5 elements"},
      {R"({"request":["GET","u",[],null]})", "invalid length 4, expected struct RemoteFetchRequest with 5 elements"},
      {R"({"request":["GET","u",[],null,null,1]})", "invalid length 6, expected fewer elements in array"},
      {R"({"request":[5]})", "invalid type: integer `5`, expected a string"},
      {R"({"request":["GET","u",[],null,-1,1]})", "invalid value: integer `-1`, expected u64"},
      // Neither form.
      {R"({"request":5})", "invalid type: integer `5`, expected struct RemoteFetchRequest"},
      {R"({"request":null})", "invalid type: null, expected struct RemoteFetchRequest"},
      {R"({"request":"GET"})", R"(invalid type: string "GET", expected struct RemoteFetchRequest)"},
      {R"({"request":false})", "invalid type: boolean `false`, expected struct RemoteFetchRequest"},
      // No argument.
      {R"({})", "command remote_fetch missing required key request"},
      {R"({"Request":{"method":"GET","url":"u"}})", "command remote_fetch missing required key request"},
      {R"([])", "command remote_fetch missing required key request"},
  };
  for (const Case& c : cases) {
    const base::Args args("remote_fetch", nlohmann::json::parse(c.arguments));
    const auto request = read_remote_fetch_request(args);
    if (const auto* message = std::get_if<std::string>(&c.outcome)) {
      ASSERT_FALSE(request) << c.arguments;
      EXPECT_EQ(request.error(), kPrefix + *message) << c.arguments;
    } else {
      ASSERT_TRUE(request) << c.arguments << ": " << request.error();
      EXPECT_EQ(*request, std::get<RemoteFetchRequest>(c.outcome)) << c.arguments;
    }
  }
}

TEST(RemoteFetchRequest, RefusesABytesPayload) {
  const auto request = read_remote_fetch_request(base::Args::bytes_payload("remote_fetch"));
  ASSERT_FALSE(request);
  EXPECT_EQ(request.error(),
            kPrefix + "command remote_fetch expected a value for key request but the IPC call used a bytes payload");
}

}  // namespace
}  // namespace zarvi::web_access
