/*
 * Checks the lines made from a header map for libcurl's header list, where "name: value" sends a
 * field, "name;" sends it empty and "name:" removes one libcurl would add itself. Whole lists are
 * compared, so the order of lines counts.
 */
#include "platform/http/request_header_lines.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace zarvi::platform::http {
namespace {

struct Case {
  const char* name;
  std::vector<std::pair<std::string, std::string>> headers;
  std::vector<std::string> lines;
};

class RequestHeaderLinesTest : public ::testing::TestWithParam<Case> {};

TEST_P(RequestHeaderLinesTest, SendsTheMapAndRemovesWhatLibcurlWouldAdd) {
  HeaderMap map;
  for (const auto& [name, value] : GetParam().headers) map.append(name, value);
  EXPECT_EQ(request_header_lines(map), GetParam().lines);
}

// Given fields come first, in lower case and grouped by name, so Accept, content-type, accept
// yields both accept lines before content-type. Removals follow for those of accept, expect and
// content-type that were not given, even with an empty value.
INSTANTIATE_TEST_SUITE_P(
    Maps, RequestHeaderLinesTest,
    ::testing::Values(
        Case{"NoHeaders", {}, {"accept:", "expect:", "content-type:"}},
        Case{"GivenNamesAreSentInsteadOfRemoved",
             {{"Accept", "a"}, {"content-type", "text/plain"}, {"accept", "b"}},
             {"accept: a", "accept: b", "content-type: text/plain", "expect:"}},
        Case{"EmptyAndBlankValuesAreSentEmpty",
             {{"x-empty", ""}, {"x-blank", " \t"}, {"expect", ""}},
             {"x-empty;", "x-blank;", "expect;", "accept:", "content-type:"}},
        Case{"ValueBytesPassUnchanged",
             {{"x-bytes", "\x80\xff a\tb"}},
             {"x-bytes: \x80\xff a\tb", "accept:", "expect:", "content-type:"}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zarvi::platform::http
