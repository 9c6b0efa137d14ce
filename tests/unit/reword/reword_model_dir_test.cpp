// The model folder's place and the names the page may stage: compared byte for byte, read from a
// header that must be visible ASCII.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "reword/reword_model_dir.h"
#include "reword/reword_put_file.h"

namespace zarvi::reword {
namespace {

// The answer is compared as a plain string, so the model path must be appended with its exact
// spelling and separators below the given folder.
TEST(RewordModelDir, JoinsTheModelPathToTheApplicationDataFolder) {
  const Result<std::filesystem::path> dir = reword_model_dir(std::filesystem::path("/home/u/.local/share/app.zarvi.Desktop"));
  ASSERT_TRUE(dir.has_value()) << dir.error();
  EXPECT_EQ(dir->string(), "/home/u/.local/share/app.zarvi.Desktop/models/reword/smollm2-360m-instruct");
}

// A failed lookup goes in as the argument itself. The error must come back with "app_data_dir: "
// put before the resolver's own words, and no path is built.
TEST(RewordModelDir, NamesTheResolverFailure) {
  const Result<std::filesystem::path> dir = reword_model_dir(fail("HOME is not set"));
  ASSERT_FALSE(dir.has_value());
  EXPECT_EQ(dir.error(), "app_data_dir: HOME is not set");
}

TEST(RewordModelDir, ListsTheSixFilesInProbeOrder) {
  // Array equality checks the order as well as the names. The probe tests pair their cases with
  // this list by index, so a reordering shifts what those cases mean.
  const std::array<std::string_view, 6> expected{"config.json",    "generation_config.json", "special_tokens_map.json",
                                                  "tokenizer.json", "tokenizer_config.json",  "onnx/model_q4.onnx"};
  EXPECT_EQ(kRewordModelFiles, expected);
}

TEST(RewordFileName, AcceptsExactlyTheSixNames) {
  struct Case {
    // An absent header is nullopt, which differs from a header that is there but empty: the first
    // gives "missing header x-file", the second an unlisted name of no characters.
    std::optional<std::string> header;
    std::string expected;  // the name, or the message
    bool accepted;
  };
  // The refusals come in two kinds. A readable header outside the list is echoed unchanged in the
  // message, so the leading space and the trailing tab show up there; a header with a forbidden
  // byte is reported as missing. The explicit length 12 keeps the NUL after the 11 characters of
  // config.json.
  const Case cases[] = {
      {"config.json", "config.json", true},
      {"generation_config.json", "generation_config.json", true},
      {"special_tokens_map.json", "special_tokens_map.json", true},
      {"tokenizer.json", "tokenizer.json", true},
      {"tokenizer_config.json", "tokenizer_config.json", true},
      {"onnx/model_q4.onnx", "onnx/model_q4.onnx", true},
      {std::nullopt, "missing header x-file", false},
      {"", "not a reword model file: ", false},
      {"Config.json", "not a reword model file: Config.json", false},
      {"onnx\\model_q4.onnx", "not a reword model file: onnx\\model_q4.onnx", false},
      {"model_q4.onnx", "not a reword model file: model_q4.onnx", false},
      {" config.json", "not a reword model file:  config.json", false},
      {"config.json\t", "not a reword model file: config.json\t", false},
      {"../config.json", "not a reword model file: ../config.json", false},
      {"onnx/../../../../evil", "not a reword model file: onnx/../../../../evil", false},
      {"/etc/passwd", "not a reword model file: /etc/passwd", false},
      {"./config.json", "not a reword model file: ./config.json", false},
      // Any byte outside tab and 0x20..0x7E makes the header count as missing.
      {"conf\xC3\xAFg.json", "missing header x-file", false},
      {"config.json\x7F", "missing header x-file", false},
      {"config.json\n", "missing header x-file", false},
      {std::string("config.json\0", 12), "missing header x-file", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.header.value_or("<absent>"));
    // The view points into the case's own string, which outlives the call.
    const Result<std::string> name =
        reword_file_name(c.header ? std::optional<std::string_view>(*c.header) : std::nullopt);
    ASSERT_EQ(name.has_value(), c.accepted) << (name ? *name : name.error());
    EXPECT_EQ(name ? *name : name.error(), c.expected);
  }
}

}  // namespace
}  // namespace zarvi::reword
