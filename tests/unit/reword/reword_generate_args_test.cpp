// The arguments of reword_generate: defaults, the clamps of count and maxNewTokens, the floats as
// sent, and the first bad argument refused in the page's order.
#include "reword/reword_generate_args.h"

#include <gtest/gtest.h>

namespace zarvi::reword {
namespace {

using nlohmann::json;

// Starts from a payload with valid texts and lays the extra keys over it, so a case names only
// what it changes. A null in extra stays in the payload as null.
Result<RewordGenerateArgs> read(const json& extra) {
  json payload = {{"system", "Reword."}, {"sentence", "The cat sat."}};
  for (const auto& [key, value] : extra.items()) payload[key] = value;
  return read_reword_generate_args(base::Args("reword_generate", payload));
}

TEST(RewordGenerateArgs, FillsDefaultsAndClamps) {
  struct Case {
    json extra;
    uint64_t count;
    uint64_t max_new_tokens;
    float temperature;
    float top_p;
  };
  // A null counts as absent and gives the default. Count is held to 1 to 6 and maxNewTokens to 8
  // to 256, with cases on and just past the limits: 256 stays and 257 becomes 256. Temperature and
  // topP have no limits, so even -2.5 passes, and a whole number such as 1 is accepted as a float.
  const std::vector<Case> cases = {
      {json::object(), 3, 96, 0.8f, 0.9f},
      {{{"count", nullptr}, {"maxNewTokens", nullptr}, {"temperature", nullptr}, {"topP", nullptr}}, 3, 96, 0.8f, 0.9f},
      {{{"count", 0}}, 1, 96, 0.8f, 0.9f},
      {{{"count", 6}}, 6, 96, 0.8f, 0.9f},
      {{{"count", 7}}, 6, 96, 0.8f, 0.9f},
      {{{"count", 1000000}}, 6, 96, 0.8f, 0.9f},
      {{{"maxNewTokens", 0}}, 3, 8, 0.8f, 0.9f},
      {{{"maxNewTokens", 7}}, 3, 8, 0.8f, 0.9f},
      {{{"maxNewTokens", 8}}, 3, 8, 0.8f, 0.9f},
      {{{"maxNewTokens", 256}}, 3, 256, 0.8f, 0.9f},
      {{{"maxNewTokens", 257}}, 3, 256, 0.8f, 0.9f},
      {{{"temperature", 1}}, 3, 96, 1.0f, 0.9f},
      {{{"temperature", 0}, {"topP", 1.5}}, 3, 96, 0.0f, 1.5f},
      {{{"temperature", -2.5}, {"topP", -1}}, 3, 96, -2.5f, -1.0f},
  };
  for (const Case& c : cases) {
    const auto args = read(c.extra);
    ASSERT_TRUE(args.has_value()) << c.extra.dump() << ": " << args.error();
    EXPECT_EQ(args->count, c.count) << c.extra.dump();
    EXPECT_EQ(args->max_new_tokens, c.max_new_tokens) << c.extra.dump();
    EXPECT_EQ(args->temperature, c.temperature) << c.extra.dump();
    EXPECT_EQ(args->top_p, c.top_p) << c.extra.dump();
  }
}

// An empty text is a value, unlike a missing key, which the next test shows is refused.
TEST(RewordGenerateArgs, PassesTextsOnAsSentEmptyIncluded) {
  const auto args = read_reword_generate_args(base::Args("reword_generate", {{"system", ""}, {"sentence", ""}}));
  ASSERT_TRUE(args.has_value()) << args.error();
  EXPECT_EQ(args->system, "");
  EXPECT_EQ(args->sentence, "");
}

TEST(RewordGenerateArgs, RefusesTheFirstBadArgumentInOrder) {
  struct Case {
    // The whole payload, without the valid texts that read() would add, so that a text can be
    // missing.
    json payload;
    std::string key;
  };
  // Where two arguments are bad, the key is the one that must be reported. A count of -1 is
  // refused, not raised to 1 as 0 is, and 2.5 is not rounded.
  const std::vector<Case> cases = {
      {{{"sentence", "s"}}, "system"},
      {{{"system", "s"}}, "sentence"},
      {{{"system", 1}, {"sentence", 2}}, "system"},
      {{{"system", "s"}, {"sentence", "t"}, {"count", -1}, {"maxNewTokens", -1}}, "count"},
      {{{"system", "s"}, {"sentence", "t"}, {"count", 2.5}}, "count"},
      {{{"system", "s"}, {"sentence", "t"}, {"maxNewTokens", "many"}, {"temperature", "hot"}}, "maxNewTokens"},
      {{{"system", "s"}, {"sentence", "t"}, {"temperature", "hot"}, {"topP", true}}, "temperature"},
      {{{"system", "s"}, {"sentence", "t"}, {"topP", true}}, "topP"},
  };
  for (const Case& c : cases) {
    const auto args = read_reword_generate_args(base::Args("reword_generate", c.payload));
    ASSERT_FALSE(args.has_value()) << c.payload.dump();
    // Compared up to the colon only, so the wording of the reason may change but the key and the
    // command may not.
    EXPECT_TRUE(args.error().starts_with("invalid args `" + c.key + "` for command `reword_generate`: "))
        << c.payload.dump() << ": " << args.error();
  }
}

}  // namespace
}  // namespace zarvi::reword
