// Exceptions thrown in callbacks of the event loop (a task posted to the main thread, the end of
// a script evaluation, a snapshot) are caught at the loop's edge: the page still gets its one
// answer, the reason is noted on standard error and the program goes on. Anything thrown that is
// not a library exception ends the program through the fatal path.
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

TEST(LoopEdgesFatal, AThrowOfAnUnknownTypeInAPostedTaskEndsTheProgramWith101) {
  auto app = SelftestApp::start(shared_display(), {.args = {}, .forward_console = false, .with_display = true,
                                                   .stderr_file = artifacts_dir() / "throw-unknown.stderr"});
  ASSERT_TRUE(app.has_value()) << app.error();
  ASSERT_TRUE((*app)->wait_event("ready").has_value());
  // Requests are served in tasks posted to the main thread.
  ASSERT_TRUE((*app)->process().write_line(R"({"op":"throw-unknown"})").has_value());
  EXPECT_EQ((*app)->process().wait_exit(kPatience), 101) << (*app)->stderr_text();
  EXPECT_EQ((*app)->stderr_text(), "zarvi: main-thread task threw an exception of unknown type\n");
  EXPECT_TRUE((*app)->process().wait_group_gone(kPatience)) << "processes of the program are left";
}

}  // namespace
}  // namespace zarvi::e2e
