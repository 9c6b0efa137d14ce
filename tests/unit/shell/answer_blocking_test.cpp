// What a command that waits answers: its result, its own error as it is, or what its work threw
// behind the command's words.
#include "shell/answer_blocking.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <stdexcept>
#include <string>

namespace zarvi::shell {
namespace {

using namespace std::chrono_literals;

// Long enough that only a fault makes a test wait for it.
constexpr auto kHangGuard = 60s;

// Starts a command's wait and returns the one reply that reached the page.
Reply reply_of(std::function<void(Runtime&, Responder)> command) {
  const auto runtime = Runtime::create().value();
  // The reply may come from another thread, so it is handed over through a promise and its future.
  std::promise<Reply> page;
  std::future<Reply> reply = page.get_future();
  // A promise takes one value: a second reply would make set_value throw std::future_error instead
  // of replacing the first.
  command(*runtime, Responder([&page](Reply r) { page.set_value(std::move(r)); }));
  EXPECT_EQ(reply.wait_for(kHangGuard), std::future_status::ready);
  return reply.get();
}

// Turns the work's value into the reply when it succeeds. resolve() writes JSON, so the word ok
// reaches the page with its quotes. Work that returns Result<void> is started without such a
// function.
void answer_word(Responder& responder, std::string word) { responder.resolve(std::move(word)); }

// Each outcome is tried with work that returns a value and with work that returns nothing, since
// the two are called differently.
TEST(AnswerBlocking, TheCommandsWordsPrefixOnlyWhatTheWorkThrew) {
  struct Case {
    const char* name;
    std::function<void(Runtime&, Responder)> command;
    ReplyKind kind;
    std::string text;
  };
  const Case cases[] = {
      {"value",
       [](Runtime& rt, Responder r) {
         answer_blocking(rt, std::move(r), "join failed: ", []() -> Result<std::string> { return "ok"; },
                         answer_word);
       },
       ReplyKind::Json, R"("ok")"},
      {"own error as it is",
       [](Runtime& rt, Responder r) {
         // The work returned this error itself, so "join failed: " must not appear in the reply.
         answer_blocking(rt, std::move(r), "join failed: ",
                         []() -> Result<std::string> { return fail("timed out waiting for the redirect"); },
                         answer_word);
       },
       ReplyKind::Error, "timed out waiting for the redirect"},
      {"thrown, behind the prefix",
       [](Runtime& rt, Responder r) {
         // The exception's what() follows the prefix directly, so the prefix brings its own colon
         // and space: "join failed: " and "bad_alloc" give "join failed: bad_alloc".
         answer_blocking(rt, std::move(r), "join failed: ",
                         []() -> Result<std::string> { throw std::runtime_error("bad_alloc"); }, answer_word);
       },
       ReplyKind::Error, "join failed: bad_alloc"},
      {"thrown, no prefix",
       [](Runtime& rt, Responder r) {
         // An empty prefix adds nothing, not even a separator.
         answer_blocking(rt, std::move(r), "", []() -> Result<std::string> { throw std::runtime_error("gone"); },
                         answer_word);
       },
       ReplyKind::Error, "gone"},
      {"nothing answers null",
       [](Runtime& rt, Responder r) {
         // Success without a value still has to answer, or the page would wait on; it gets JSON
         // null.
         answer_blocking(rt, std::move(r), "clear task panicked: ", []() -> Result<void> { return {}; });
       },
       ReplyKind::Json, "null"},
      {"nothing, own error",
       [](Runtime& rt, Responder r) {
         answer_blocking(rt, std::move(r), "clear task panicked: ",
                         []() -> Result<void> { return fail("no session folder"); });
       },
       ReplyKind::Error, "no session folder"},
      {"nothing, thrown",
       [](Runtime& rt, Responder r) {
         // An int is no std::exception and has no what(), so fixed words take the place of its
         // message.
         answer_blocking(rt, std::move(r), "clear task panicked: ", []() -> Result<void> { throw 7; });
       },
       ReplyKind::Error, "clear task panicked: an exception of unknown type"},
  };
  for (const Case& c : cases) {
    // The cases share the expectations below, so the name tells which one failed.
    SCOPED_TRACE(c.name);
    const Reply reply = reply_of(c.command);
    EXPECT_EQ(reply.kind, c.kind);
    EXPECT_EQ(reply.text, c.text);
  }
}

}  // namespace
}  // namespace zarvi::shell
