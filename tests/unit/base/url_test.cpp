#include "base/url.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <optional>
#include <string>

#include "base/url_host.h"
#include "support/url_test_data.h"

namespace zarvi::base {
namespace {

TEST(Url, PassesEveryWebPlatformTestCase) {
  const auto data = testing::read_url_test_data(testing::url_test_data_path());
  ASSERT_TRUE(data.has_value()) << data.error();
  const nlohmann::json& cases = *data;
  int checked = 0;
  int failed = 0;
  for (const auto& item : cases) {
    if (item.is_string()) continue;
    ++checked;
    const std::string input = item.at("input");
    Result<Url> url = fail("no base");
    if (item.at("base").is_null()) {
      url = parse_url(input);
    } else {
      url = parse_url(input, item.at("base").get<std::string>());
    }
    const std::string label = "input <" + input + "> base " + item.at("base").dump();
    if (item.contains("failure")) {
      EXPECT_FALSE(url.has_value()) << label << " gave " << (url ? url->href() : "");
      failed += url.has_value();
      continue;
    }
    if (!url) {
      ADD_FAILURE() << label << " failed: " << url.error();
      ++failed;
      continue;
    }
    const std::pair<const char*, std::string> fields[] = {
        {"href", url->href()},         {"protocol", url->protocol()}, {"username", url->username},
        {"password", url->password},   {"host", url->host_and_port()}, {"hostname", url->hostname()},
        {"port", url->port_text()},    {"pathname", url->pathname()}, {"search", url->search()},
        {"hash", url->hash()},         {"origin", url->origin()},
    };
    bool ok = true;
    for (const auto& [name, value] : fields) {
      if (!item.contains(name)) continue;
      EXPECT_EQ(value, item.at(name).get<std::string>()) << name << " of " << label;
      ok = ok && value == item.at(name).get<std::string>();
    }
    failed += !ok;
  }
  EXPECT_EQ(checked, 601);
  EXPECT_EQ(failed, 0) << "of " << checked;
}

TEST(Url, ParsesAndReadsBackComponents) {
  struct Case {
    std::string input;
    std::string href;
    std::string host_name;
  };
  const Case cases[] = {
      {"HTTPS://User:Pa ss@EXAMPLE.com:443/a/./b/../c?q r#f g",
       "https://User:Pa%20ss@example.com/a/c?q%20r#f%20g", "example.com"},
      {"http://[0:0::1]:8080/", "http://[::1]:8080/", "::1"},
      {"http://0x7f.1/", "http://127.0.0.1/", "127.0.0.1"},
      {"file:///C|/x/../..", "file:///C:/", ""},
      {"mailto:someone@example.com", "mailto:someone@example.com", ""},
      {"http://B\xC3\xBC" "cher.example/", "http://xn--bcher-kva.example/", "xn--bcher-kva.example"},
      // Kept by UTS #46 without STD3 rules or hyphen checks, refused by libidn2 on its own.
      {"http://-x.\xC3\xBC/", "http://-x.xn--tda/", "-x.xn--tda"},
      {"http://\xC3\xBC_x.example/", "http://xn--_x-wka.example/", "xn--_x-wka.example"},
      {"http://xn--_x-wka/", "http://xn--_x-wka/", "xn--_x-wka"},
      {"http://a\xE2\x98\x83\xC3\x9F.de/", "http://xn--a-qfa736z.de/", "xn--a-qfa736z.de"},
      {"http://" + std::string(70, 'a') + "\xC3\xBC/",
       "http://xn--" + std::string(70, 'a') + "-tih/", "xn--" + std::string(70, 'a') + "-tih"},
  };
  for (const auto& c : cases) {
    const auto url = parse_url(c.input);
    ASSERT_TRUE(url.has_value()) << c.input << ": " << url.error();
    EXPECT_EQ(url->href(), c.href);
    EXPECT_EQ(url->host_name(), c.host_name);
  }
}

TEST(Url, RefusesMalformedInput) {
  const std::string cases[] = {"", "http://", "http://a:99999/", "http://[::1", "http://1.2.3.256/",
                               "http://ex%00ample/", "relative/only", "http://a b/"};
  for (const auto& input : cases) EXPECT_FALSE(parse_url(input).has_value()) << input;
}

TEST(UrlHost, ReadsIpv4NumberForms) {
  struct Case {
    std::string host;
    std::optional<std::string> parsed;  // absent: the host is refused
  };
  const Case cases[] = {
      {"0x7f.1", "127.0.0.1"},       {"0300.0250.1", "192.168.0.1"}, {"4294967295", "255.255.255.255"},
      {"1.2.3.4.", "1.2.3.4"},       {"0x", "0.0.0.0"},              {"example.0x", std::nullopt},
      {"4294967296", std::nullopt},  {"1.2.3.4.5", std::nullopt},    {"1.65536", "1.1.0.0"},
      {"1.256.1", std::nullopt},     {"1.2.3.09x", "1.2.3.09x"},     {"256.1.1.1", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto host = parse_url_host(c.host, HostKind::Special);
    EXPECT_EQ(host ? std::optional(*host) : std::nullopt, c.parsed) << c.host;
  }
}

TEST(UrlHost, SerialisesIpv6WithTheLongestZeroRunCompressed) {
  struct Case {
    std::array<std::uint16_t, 8> address;
    std::string text;
  };
  const Case cases[] = {
      {{0, 0, 0, 0, 0, 0, 0, 1}, "::1"},
      {{1, 0, 0, 2, 0, 0, 0, 3}, "1:0:0:2::3"},
      {{1, 0, 2, 0, 3, 0, 4, 0}, "1:0:2:0:3:0:4:0"},
      {{0, 0, 0, 0, 0, 0, 0, 0}, "::"},
      {{0xfe80, 0, 0, 0, 0, 0, 0xc0a8, 0x0101}, "fe80::c0a8:101"},
  };
  for (const auto& c : cases) EXPECT_EQ(serialize_ipv6(c.address), c.text);
}

}  // namespace
}  // namespace zarvi::base
