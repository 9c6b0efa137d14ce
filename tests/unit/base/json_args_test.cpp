#include "base/json_args.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zarvi::base {
namespace {

// Records shaped like the ones features read: required texts, a defaulted list, optional values
// and a nested record whose every side defaults.
struct FetchRequest {
  std::string method;
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;
  std::optional<std::vector<std::uint8_t>> body;
  std::optional<std::uint64_t> timeout_ms;
};
auto json_record(std::type_identity<FetchRequest>) {
  return record("RemoteFetchRequest", field("method", &FetchRequest::method),
                field("url", &FetchRequest::url),
                field("headers", &FetchRequest::headers, WhenAbsent::UseDefault),
                field("body", &FetchRequest::body), field("timeoutMs", &FetchRequest::timeout_ms));
}

struct Crop {
  double top = 0;
  double right = 0;
  double bottom = 0;
  double left = 0;
};
auto json_record(std::type_identity<Crop>) {
  return record("CropSpec", field("top", &Crop::top, WhenAbsent::UseDefault),
                field("right", &Crop::right, WhenAbsent::UseDefault),
                field("bottom", &Crop::bottom, WhenAbsent::UseDefault),
                field("left", &Crop::left, WhenAbsent::UseDefault));
}

struct Capture {
  std::string url;
  std::uint32_t width = 0;
  std::optional<std::uint32_t> height;
  std::optional<double> dpr;
  std::optional<Crop> crop;
};
auto json_record(std::type_identity<Capture>) {
  return record("CaptureSpec", field("url", &Capture::url), field("width", &Capture::width),
                field("height", &Capture::height), field("dpr", &Capture::dpr),
                field("crop", &Capture::crop));
}

struct Solo {
  std::string id;
};
auto json_record(std::type_identity<Solo>) { return record("Solo", field("id", &Solo::id)); }

template <class T>
std::string read_error(const Args& args, std::string_view key) {
  auto read = args.get<T>(key);
  return read ? "(read without error)" : read.error();
}

using Reader = std::string (*)(const Args&, std::string_view);

TEST(JsonArgs, ErrorTextsMatchTheReaderWording) {
  struct Case {
    std::string command;
    std::optional<std::string> payload;  // nullopt: the call carried raw bytes
    std::string key;
    Reader reader;
    std::string expected;
  };
  const Case cases[] = {
      // Finding the argument.
      {"site_fetch", "{}", "url", read_error<std::string>,
       "invalid args `url` for command `site_fetch`: command site_fetch missing required key url"},
      {"site_fetch", "[\"url\"]", "url", read_error<std::string>,
       "invalid args `url` for command `site_fetch`: command site_fetch missing required key url"},
      {"remote_fetch", std::nullopt, "request", read_error<FetchRequest>,
       "invalid args `request` for command `remote_fetch`: command remote_fetch expected a value for key "
       "request but the IPC call used a bytes payload"},
      // Kinds and their descriptions.
      {"site_fetch", R"({"url":null})", "url", read_error<std::string>,
       "invalid args `url` for command `site_fetch`: invalid type: null, expected a string"},
      {"site_fetch", R"({"url":5})", "url", read_error<std::string>,
       "invalid args `url` for command `site_fetch`: invalid type: integer `5`, expected a string"},
      {"nearby_browse", R"({"on":"true"})", "on", read_error<bool>,
       "invalid args `on` for command `nearby_browse`: invalid type: string \"true\", expected a boolean"},
      {"nearby_browse", R"({"on":[]})", "on", read_error<bool>,
       "invalid args `on` for command `nearby_browse`: invalid type: sequence, expected a boolean"},
      {"c", R"({"x":true})", "x", read_error<double>,
       "invalid args `x` for command `c`: invalid type: boolean `true`, expected f64"},
      {"c", R"({"x":false})", "x", read_error<float>,
       "invalid args `x` for command `c`: invalid type: boolean `false`, expected f32"},
      {"c", R"({"x":{"a":1}})", "x", read_error<std::string>,
       "invalid args `x` for command `c`: invalid type: map, expected a string"},
      {"c", R"({"x":"a\"b\\c\n\t\r\u0000\u0001\u007f\u00a0\u200b é"})", "x", read_error<std::uint8_t>,
       "invalid args `x` for command `c`: invalid type: string "
       "\"a\\\"b\\\\c\\n\\t\\r\\0\\u{1}\\u{7f}\\u{a0}\\u{200b} é\", expected u8"},
      {"c", R"({"x":"it's"})", "x", read_error<bool>,
       "invalid args `x` for command `c`: invalid type: string \"it's\", expected a boolean"},
      // Integers: range is a value error, a fraction or an exponent is a kind error.
      {"oauth_wait", R"({"port":70000})", "port", read_error<std::uint16_t>,
       "invalid args `port` for command `oauth_wait`: invalid value: integer `70000`, expected u16"},
      {"oauth_wait", R"({"port":-1})", "port", read_error<std::uint16_t>,
       "invalid args `port` for command `oauth_wait`: invalid value: integer `-1`, expected u16"},
      {"c", R"({"x":300})", "x", read_error<std::uint8_t>,
       "invalid args `x` for command `c`: invalid value: integer `300`, expected u8"},
      {"c", R"({"x":4294967296})", "x", read_error<std::uint32_t>,
       "invalid args `x` for command `c`: invalid value: integer `4294967296`, expected u32"},
      {"c", R"({"x":2147483648})", "x", read_error<std::int32_t>,
       "invalid args `x` for command `c`: invalid value: integer `2147483648`, expected i32"},
      {"c", R"({"x":-129})", "x", read_error<std::int8_t>,
       "invalid args `x` for command `c`: invalid value: integer `-129`, expected i8"},
      {"c", R"({"x":9223372036854775808})", "x", read_error<std::int64_t>,
       "invalid args `x` for command `c`: invalid value: integer `9223372036854775808`, expected i64"},
      {"c", R"({"x":1280.5})", "x", read_error<std::uint32_t>,
       "invalid args `x` for command `c`: invalid type: floating point `1280.5`, expected u32"},
      {"c", R"({"x":1280.0})", "x", read_error<std::uint32_t>,
       "invalid args `x` for command `c`: invalid type: floating point `1280.0`, expected u32"},
      {"c", R"({"x":1.28e3})", "x", read_error<std::uint64_t>,
       "invalid args `x` for command `c`: invalid type: floating point `1280.0`, expected u64"},
      {"c", R"({"x":-0.0})", "x", read_error<std::uint64_t>,
       "invalid args `x` for command `c`: invalid type: floating point `-0.0`, expected u64"},
      {"c", R"({"x":0.0001})", "x", read_error<std::uint64_t>,
       "invalid args `x` for command `c`: invalid type: floating point `0.0001`, expected u64"},
      {"c", R"({"x":0.00001})", "x", read_error<std::uint64_t>,
       "invalid args `x` for command `c`: invalid type: floating point `0.00001`, expected u64"},
      {"c", R"({"x":0.000001})", "x", read_error<std::uint64_t>,
       "invalid args `x` for command `c`: invalid type: floating point `1e-6`, expected u64"},
      {"c", R"({"x":-1.5e-7})", "x", read_error<std::int64_t>,
       "invalid args `x` for command `c`: invalid type: floating point `-1.5e-7`, expected i64"},
      {"c", R"({"x":1e15})", "x", read_error<std::uint64_t>,
       "invalid args `x` for command `c`: invalid type: floating point `1000000000000000.0`, expected u64"},
      {"c", R"({"x":1e16})", "x", read_error<std::uint64_t>,
       "invalid args `x` for command `c`: invalid type: floating point `1e16`, expected u64"},
      {"c", R"({"x":18446744073709551616})", "x", read_error<std::uint64_t>,
       "invalid args `x` for command `c`: invalid type: floating point `1.8446744073709552e19`, expected u64"},
      {"c", R"({"x":1e300})", "x", read_error<std::uint64_t>,
       "invalid args `x` for command `c`: invalid type: floating point `1e300`, expected u64"},
      // Containers.
      {"oauth_listen", R"({"ports":{}})", "ports", read_error<std::optional<std::vector<std::uint16_t>>>,
       "invalid args `ports` for command `oauth_listen`: invalid type: map, expected a sequence"},
      {"oauth_listen", R"({"ports":[1,65536]})", "ports", read_error<std::optional<std::vector<std::uint16_t>>>,
       "invalid args `ports` for command `oauth_listen`: invalid value: integer `65536`, expected u16"},
      {"c", R"({"x":[]})", "x", read_error<std::map<std::string, std::string>>,
       "invalid args `x` for command `c`: invalid type: sequence, expected a map"},
      {"c", R"({"x":{"a":"1","b":2}})", "x", read_error<std::map<std::string, std::string>>,
       "invalid args `x` for command `c`: invalid type: integer `2`, expected a string"},
      // Records: the value found where a record belongs.
      {"remote_fetch", R"({"request":5})", "request", read_error<FetchRequest>,
       "invalid args `request` for command `remote_fetch`: invalid type: integer `5`, expected struct "
       "RemoteFetchRequest"},
      {"capture_page", R"({"spec":null})", "spec", read_error<Capture>,
       "invalid args `spec` for command `capture_page`: invalid type: null, expected struct CaptureSpec"},
      // Records, object form: present keys in byte order first, then missing fields in field order.
      {"remote_fetch", R"({"request":{}})", "request", read_error<FetchRequest>,
       "invalid args `request` for command `remote_fetch`: missing field `method`"},
      {"remote_fetch", R"({"request":{"Method":"GET","url":"u","timeout":"x"}})", "request",
       read_error<FetchRequest>, "invalid args `request` for command `remote_fetch`: missing field `method`"},
      {"remote_fetch", R"({"request":{"method":"GET"}})", "request", read_error<FetchRequest>,
       "invalid args `request` for command `remote_fetch`: missing field `url`"},
      {"remote_fetch", R"({"request":{"url":5,"body":"x"}})", "request", read_error<FetchRequest>,
       "invalid args `request` for command `remote_fetch`: invalid type: string \"x\", expected a sequence"},
      {"remote_fetch", R"({"request":{"method":"GET","url":"u","headers":null}})", "request",
       read_error<FetchRequest>,
       "invalid args `request` for command `remote_fetch`: invalid type: null, expected a sequence"},
      {"remote_fetch", R"({"request":{"method":"GET","url":"u","headers":[["a","b","c"]]}})", "request",
       read_error<FetchRequest>,
       "invalid args `request` for command `remote_fetch`: invalid length 3, expected fewer elements in array"},
      {"remote_fetch", R"({"request":{"method":"GET","url":"u","headers":[["a"]]}})", "request",
       read_error<FetchRequest>,
       "invalid args `request` for command `remote_fetch`: invalid length 1, expected a tuple of size 2"},
      {"remote_fetch", R"({"request":{"method":"GET","url":"u","headers":["a"]}})", "request",
       read_error<FetchRequest>,
       "invalid args `request` for command `remote_fetch`: invalid type: string \"a\", expected a tuple of "
       "size 2"},
      {"remote_fetch", R"({"request":{"method":"GET","url":"u","headers":[["a",1,2]]}})", "request",
       read_error<FetchRequest>,
       "invalid args `request` for command `remote_fetch`: invalid type: integer `1`, expected a string"},
      {"remote_fetch", R"({"request":{"method":"GET","url":"u","body":[0,256]}})", "request",
       read_error<FetchRequest>,
       "invalid args `request` for command `remote_fetch`: invalid value: integer `256`, expected u8"},
      {"remote_fetch", R"({"request":{"method":"GET","url":"u","timeoutMs":-1}})", "request",
       read_error<FetchRequest>,
       "invalid args `request` for command `remote_fetch`: invalid value: integer `-1`, expected u64"},
      {"capture_page", R"({"spec":{"width":true}})", "spec", read_error<Capture>,
       "invalid args `spec` for command `capture_page`: invalid type: boolean `true`, expected u32"},
      {"capture_page", R"({"spec":{"width":-1,"url":"u","dpr":"x"}})", "spec", read_error<Capture>,
       "invalid args `spec` for command `capture_page`: invalid type: string \"x\", expected f64"},
      {"capture_page", R"({"spec":{"url":"u","width":1,"crop":5}})", "spec", read_error<Capture>,
       "invalid args `spec` for command `capture_page`: invalid type: integer `5`, expected struct CropSpec"},
      {"capture_page", R"({"spec":{"url":"u","width":1,"crop":{"top":null}}})", "spec", read_error<Capture>,
       "invalid args `spec` for command `capture_page`: invalid type: null, expected f64"},
      // Records, array form.
      {"remote_fetch", R"({"request":[]})", "request", read_error<FetchRequest>,
       "invalid args `request` for command `remote_fetch`: invalid length 0, expected struct "
       "RemoteFetchRequest with 5 elements"},
      {"remote_fetch", R"({"request":["GET"]})", "request", read_error<FetchRequest>,
       "invalid args `request` for command `remote_fetch`: invalid length 1, expected struct "
       "RemoteFetchRequest with 5 elements"},
      {"remote_fetch", R"({"request":["GET","u"]})", "request", read_error<FetchRequest>,
       "invalid args `request` for command `remote_fetch`: invalid length 3, expected struct "
       "RemoteFetchRequest with 5 elements"},
      {"remote_fetch", R"({"request":["GET","u",[]]})", "request", read_error<FetchRequest>,
       "invalid args `request` for command `remote_fetch`: invalid length 3, expected struct "
       "RemoteFetchRequest with 5 elements"},
      {"remote_fetch", R"({"request":["GET","u",[],null]})", "request", read_error<FetchRequest>,
       "invalid args `request` for command `remote_fetch`: invalid length 4, expected struct "
       "RemoteFetchRequest with 5 elements"},
      {"remote_fetch", R"({"request":["GET","u",[],null,null,1]})", "request", read_error<FetchRequest>,
       "invalid args `request` for command `remote_fetch`: invalid length 6, expected fewer elements in array"},
      {"remote_fetch", R"({"request":[5]})", "request", read_error<FetchRequest>,
       "invalid args `request` for command `remote_fetch`: invalid type: integer `5`, expected a string"},
      {"capture_page", R"({"spec":{"url":"u","width":1,"crop":[1,2,3,4,5]}})", "spec", read_error<Capture>,
       "invalid args `spec` for command `capture_page`: invalid length 5, expected fewer elements in array"},
      {"capture_page", R"({"spec":{"url":"u","width":1,"crop":[1,"x",3,4,5]}})", "spec", read_error<Capture>,
       "invalid args `spec` for command `capture_page`: invalid type: string \"x\", expected f64"},
      {"c", R"({"x":[]})", "x", read_error<Solo>,
       "invalid args `x` for command `c`: invalid length 0, expected struct Solo with 1 element"},
  };
  for (const auto& c : cases) {
    const Args args = c.payload ? Args(c.command, nlohmann::json::parse(*c.payload))
                                : Args::bytes_payload(c.command);
    EXPECT_EQ(c.reader(args, c.key), c.expected) << "payload: " << c.payload.value_or("(bytes)");
  }
}

Result<nlohmann::json> read_back(const Args& args) {
  const auto request = ZARVI_TRY(args.get<FetchRequest>("request"));
  nlohmann::json out = {{"method", request.method},
                        {"url", request.url},
                        {"headers", request.headers},
                        {"body", request.body ? nlohmann::json(*request.body) : nlohmann::json()},
                        {"timeoutMs", request.timeout_ms ? nlohmann::json(*request.timeout_ms) : nlohmann::json()}};
  return out;
}

TEST(JsonArgs, RecordFormsThatReadTheSame) {
  const std::string minimal = R"({"body":null,"headers":[],"method":"GET","timeoutMs":null,"url":"u"})";
  const std::string full =
      R"({"body":[0,255],"headers":[["a","1"],["a","2"]],"method":"POST","timeoutMs":18446744073709551615,"url":"u"})";
  const struct {
    std::string request;
    std::string expected;
  } cases[] = {
      {R"({"method":"GET","url":"u"})", minimal},
      {R"({"method":"GET","url":"u","body":null,"timeoutMs":null,"Method":7,"extra":{}})", minimal},
      {R"(["GET","u",[],null,null])", minimal},
      {R"({"method":"POST","url":"u","headers":[["a","1"],["a","2"]],"body":[0,255],"timeoutMs":18446744073709551615})",
       full},
      {R"(["POST","u",[["a","1"],["a","2"]],[0,255],18446744073709551615])", full},
      {R"({"method":"GET","url":"u","body":[]})",
       R"({"body":[],"headers":[],"method":"GET","timeoutMs":null,"url":"u"})"},
  };
  for (const auto& c : cases) {
    const Args args("remote_fetch", nlohmann::json{{"request", nlohmann::json::parse(c.request)}});
    const auto read = read_back(args);
    ASSERT_TRUE(read) << c.request << ": " << read.error();
    EXPECT_EQ(read->dump(), c.expected) << c.request;
  }
}

TEST(JsonArgs, OptionalsNumbersAndDefaultedSides) {
  const Args args("capture_page",
                  nlohmann::json::parse(R"({"spec":{"url":"u","width":1280,"height":0,"dpr":2,
                                                     "crop":[0.1,0.2]},
                                            "none":null,"zero":0})"));
  const auto spec = args.get<Capture>("spec");
  ASSERT_TRUE(spec) << spec.error();
  EXPECT_EQ(spec->width, 1280u);
  EXPECT_EQ(spec->height, std::optional<std::uint32_t>(0));  // 0 is present, not absent
  EXPECT_EQ(spec->dpr, std::optional<double>(2.0));          // an integer where a float goes
  ASSERT_TRUE(spec->crop);
  EXPECT_EQ(std::vector<double>({spec->crop->top, spec->crop->right, spec->crop->bottom, spec->crop->left}),
            std::vector<double>({0.1, 0.2, 0, 0}));

  for (const char* key : {"absent", "none"}) {
    const auto text = args.get<std::optional<std::string>>(key);
    ASSERT_TRUE(text) << key << ": " << text.error();
    EXPECT_FALSE(text->has_value()) << key;
  }
  const auto zero = args.get<std::optional<std::uint64_t>>("zero");
  ASSERT_TRUE(zero) << zero.error();
  EXPECT_EQ(*zero, std::optional<std::uint64_t>(0));
}

}  // namespace
}  // namespace zarvi::base
