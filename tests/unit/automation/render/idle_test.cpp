/*
 * Checks the two limits read from the environment in seconds, and the rule that decides when a
 * server has been idle too long. Activity keeps the time of the last activity in milliseconds,
 * read from a clock that the fixture controls, so no test has to wait. The idle check compares
 * that stamp with a given time and holds off while a job is running.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <optional>
#include <string>

#include "automation/cli_timeout.h"
#include "automation/render/activity.h"
#include "automation/render/idle_watchdog.h"

namespace zarvi::automation::render {
namespace {

// Gives the same value for every name, so one table row can feed both settings; which variable
// each one reads is checked separately.
platform::EnvironmentLookup environment_with(std::optional<std::string> value) {
  return [value](std::string_view) { return value; };
}

TEST(SecondsSettings, ReadTheTimeLimitAndTheIdleLimit) {
  struct Case {
    std::optional<std::string> value;
    std::uint64_t cli_timeout;
    std::uint64_t render_idle;
  };
  // Text that is not a plain number with at most one leading plus falls back to the defaults, 90
  // and 900. The largest 64-bit value is accepted, and one more overflows and also gives the
  // defaults.
  const Case cases[] = {
      {std::nullopt, 90, 900},
      {"", 90, 900},
      {"30", 30, 30},
      {"+30", 30, 30},
      {"0", 90, 0},  // 0 keeps the render server up; a time limit of 0 means the default
      {"00", 90, 0},
      {"30s", 90, 900},
      {"-1", 90, 900},
      {"+", 90, 900},
      {"++5", 90, 900},
      {"+-5", 90, 900},
      {" 60", 90, 900},
      {"60 ", 90, 900},
      {"1.5", 90, 900},
      {"abc", 90, 900},
      {"18446744073709551615", 18446744073709551615ULL, 18446744073709551615ULL},
      {"18446744073709551616", 90, 900},
  };
  for (const Case& c : cases) {
    const auto env = environment_with(c.value);
    EXPECT_EQ(cli_timeout_secs(env), c.cli_timeout) << c.value.value_or("<absent>");
    EXPECT_EQ(idle_limit_secs(env), c.render_idle) << c.value.value_or("<absent>");
  }
}

TEST(SecondsSettings, ReadTheirOwnVariables) {
  // Distinct values per name, so that swapped variables would show.
  const platform::EnvironmentLookup env = [](std::string_view name) -> std::optional<std::string> {
    if (name == "ZARVI_CLI_TIMEOUT") return "7";
    if (name == "ZARVI_RENDER_IDLE") return "8";
    return std::nullopt;
  };
  EXPECT_EQ(cli_timeout_secs(env), 7u);
  EXPECT_EQ(idle_limit_secs(env), 8u);
}

class RenderIdle : public ::testing::Test {
 protected:
  // Declared before activity_, whose clock reads it, so it is initialised first.
  std::atomic<std::uint64_t> now_{1'000'000};
  Activity activity_{[this] { return now_.load(); }};
};

TEST_F(RenderIdle, ExpiresOnceTheLimitHasPassedSinceTheLastActivity) {
  activity_.touch();
  struct Case {
    std::uint64_t now;
    std::uint64_t limit_secs;
    bool expired;
  };
  // The stamp is 1'000'000 and the limit is inclusive: at 1'001'000 exactly 1000 ms have passed
  // and one second has expired, while 999 ms is not enough.
  const Case cases[] = {
      {1'000'000, 1, false},
      {1'000'999, 1, false},
      {1'001'000, 1, true},
      {1'900'000, 900, true},
      {1'899'999, 900, false},
      // A clock reading before the stamp counts as no idle time.
      {999'000, 1, false},
      // A limit too large to be counted in milliseconds never expires.
      {UINT64_MAX, UINT64_MAX, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(idle_expired(activity_, c.now, c.limit_secs), c.expired)
        << "now " << c.now << " limit " << c.limit_secs;
  }
}

TEST_F(RenderIdle, ARunningJobIsActivityAndRenewsTheStampWhenItEnds) {
  activity_.touch();
  {
    const Activity::JobScope job(activity_);
    // Four million milliseconds past the stamp, far over the one-second limit, so only the running
    // job prevents expiry.
    now_ = 5'000'000;
    EXPECT_FALSE(idle_expired(activity_, now_, 1));
  }
  // Leaving the block ended the job and moved the stamp to 5'000'000, from which the full second
  // counts again.
  EXPECT_EQ(activity_.last_activity_ms(), 5'000'000u);
  EXPECT_FALSE(idle_expired(activity_, 5'000'500, 1));
  EXPECT_TRUE(idle_expired(activity_, 5'001'000, 1));
}

}  // namespace
}  // namespace zarvi::automation::render
