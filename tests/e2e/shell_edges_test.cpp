// Exceptions thrown in callbacks of the event loop (a task posted to the main thread, the end of
// a script evaluation, a snapshot) are caught at the loop's edge: the page still gets its one
// answer, the reason is noted on standard error and the program goes on.
#include "e2e/shell_e2e_test.h"

namespace zarvi::e2e {
namespace {

using nlohmann::json;

class LoopEdgesTest : public SharedAppTest {};

TEST_F(LoopEdgesTest, ThrowingLoopCallbacksStillAnswerAndTheProgramGoesOn) {
  struct Case {
    std::string command;
    std::string note;
  };
  const Case cases[] = {
      {"selftest_throw_posted", "zarvi: main-thread task failed: selftest_throw_posted failure"},
      {"selftest_throw_evaluated", "zarvi: script evaluation callback failed: selftest_throw_evaluated failure"},
      {"selftest_throw_snapshot", "zarvi: snapshot callback failed: selftest_throw_snapshot failure"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    const json answer = eval("return window.__ZARVI__.invoke(" + json(c.command).dump() +
                             ").then(v => ({resolved: v}), e => ({rejected: e}));");
    EXPECT_EQ(answer, json({{"rejected", "internal error: the command ended without an answer"}}));
    EXPECT_NE(app_->stderr_text().find(c.note + "\n"), std::string::npos) << app_->stderr_text();
    // Still alive and answering.
    EXPECT_EQ(eval("return window.__ZARVI__.invoke('selftest_echo', {after: 1});")["args"], json({{"after", 1}}));
  }
}

}  // namespace
}  // namespace zarvi::e2e
