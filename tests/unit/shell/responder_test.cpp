/*
 * Checks that a Responder delivers exactly one answer to its sink, however it is used. Answering
 * clears the pending state, moving passes the duty to the new object, and destroying or
 * overwriting a pending one sends an internal error. Answering again, or through a moved-from
 * object, ends the process with code 101. Replies are collected in a Page, which the tests keep
 * alive longer than the responders writing to it.
 */
#include "shell/responder.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace zarvi::shell {
namespace {

// What reached the page: every reply the sink was given.
struct Page {
  std::vector<Reply> replies;
  // The function keeps a pointer to this page, so the page must neither move nor end while a
  // responder may still answer.
  ReplySink sink() {
    return [this](Reply reply) { replies.push_back(std::move(reply)); };
  }
};

class ResponderTest : public ::testing::Test {
 protected:
  // The threadsafe style runs the test binary anew for each death test instead of going on from a
  // bare fork, which is unreliable once threads have been started.
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(ResponderTest, EachKindOfAnswerReachesThePageOnce) {
  struct Case {
    const char* name;
    std::function<void(Responder&)> answer;
    ReplyKind kind;
    std::string text;
    Bytes bytes;
  };
  // Plain json sorts its keys, so b and a come out as a and b, while ordered_json keeps status
  // before body. Success without a value is answered as null, and an empty raw answer is still a
  // raw reply.
  const Case cases[] = {
      {"json value", [](Responder& r) { r.resolve(nlohmann::json{{"b", 1}, {"a", {2.0, nullptr}}}); },
       ReplyKind::Json, R"({"a":[2.0,null],"b":1})", {}},
      {"record keeps its field order",
       [](Responder& r) { r.resolve(nlohmann::ordered_json{{"status", 200}, {"body", "x"}}); }, ReplyKind::Json,
       R"({"status":200,"body":"x"})", {}},
      {"json null", [](Responder& r) { r.resolve(nullptr); }, ReplyKind::Json, "null", {}},
      {"ready json text", [](Responder& r) { r.resolve_json_text("[1,2]"); }, ReplyKind::Json, "[1,2]", {}},
      {"raw bytes", [](Responder& r) { r.resolve_raw({0, 255, 10}); }, ReplyKind::Raw, "", {0, 255, 10}},
      {"empty raw answer", [](Responder& r) { r.resolve_raw({}); }, ReplyKind::Raw, "", {}},
      {"error", [](Responder& r) { r.reject("The site redirected too many times."); }, ReplyKind::Error,
       "The site redirected too many times.", {}},
      {"result with value", [](Responder& r) { r.respond(nlohmann::json(true)); }, ReplyKind::Json, "true", {}},
      {"result with error", [](Responder& r) { r.respond(fail("no such session")); }, ReplyKind::Error,
       "no such session", {}},
      {"completed", [](Responder& r) { r.complete({}); }, ReplyKind::Json, "null", {}},
      {"completed with error", [](Responder& r) { r.complete(fail("session closed")); }, ReplyKind::Error,
       "session closed", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Page page;
    {
      // The block destroys the responder before the count, which shows that an answered one adds
      // nothing on its way out.
      Responder responder(page.sink());
      c.answer(responder);
      EXPECT_FALSE(responder.pending());
    }
    ASSERT_EQ(page.replies.size(), 1u);
    EXPECT_EQ(page.replies[0].kind, c.kind);
    EXPECT_EQ(page.replies[0].text, c.text);
    EXPECT_EQ(page.replies[0].bytes, c.bytes);
  }
}

TEST_F(ResponderTest, DroppedWithoutAnswerAnswersAnInternalError) {
  Page page;
  { Responder responder(page.sink()); }
  ASSERT_EQ(page.replies.size(), 1u);
  EXPECT_EQ(page.replies[0].kind, ReplyKind::Error);
  EXPECT_EQ(page.replies[0].text, "internal error: the command ended without an answer");
}

TEST_F(ResponderTest, MovingHandsTheOneAnswerOver) {
  Page page;
  // Held by pointer so that the moved-from object can be destroyed early, while the new owner is
  // still pending.
  auto task_side = std::make_unique<Responder>(Responder(page.sink()));
  {
    Responder dispatcher_side = std::move(*task_side);
    EXPECT_FALSE(task_side->pending());
    task_side.reset();  // the moved-from one says nothing
    EXPECT_TRUE(page.replies.empty());
    // The lambda is mutable because resolving changes the captured responder. Joining at once
    // makes the reply visible to this thread before the vector is read.
    std::thread([r = std::move(dispatcher_side)]() mutable { r.resolve(7); }).join();
  }
  ASSERT_EQ(page.replies.size(), 1u);
  EXPECT_EQ(page.replies[0].text, "7");
}

TEST_F(ResponderTest, AssigningOverAPendingResponderAnswersTheReplacedOne) {
  Page first;
  Page second;
  Responder responder(first.sink());
  // The old duty must be settled before it is lost: the first page gets the internal error during
  // the assignment, and the later answer goes to the second page.
  responder = Responder(second.sink());
  ASSERT_EQ(first.replies.size(), 1u);
  EXPECT_EQ(first.replies[0].text, "internal error: the command ended without an answer");
  responder.resolve(1);
  ASSERT_EQ(second.replies.size(), 1u);
  EXPECT_EQ(second.replies[0].text, "1");
}

TEST_F(ResponderTest, SecondAnswerStopsTheProcess) {
  // The first answer is a JSON value in each run, so these show that the kind of the second answer
  // makes no difference.
  const std::function<void(Responder&)> second_answers[] = {
      [](Responder& r) { r.resolve(2); },
      [](Responder& r) { r.reject("again"); },
      [](Responder& r) { r.resolve_raw({1}); },
  };
  for (const auto& second : second_answers) {
    // The block runs in a child process, so ending it does not end the tests. The anchored pattern
    // demands that its error output is this one line and nothing more.
    EXPECT_EXIT(
        {
          Page page;
          Responder responder(page.sink());
          responder.resolve(1);
          second(responder);
        },
        ::testing::ExitedWithCode(101), "^resolver consumed\n$");
  }
}

TEST_F(ResponderTest, AnsweringAMovedFromResponderStopsTheProcess) {
  // Here no answer was given before; having been moved from is enough to make the responder count
  // as consumed.
  EXPECT_EXIT(
      {
        Page page;
        Responder responder(page.sink());
        Responder taken = std::move(responder);
        responder.reject("late");
      },
      ::testing::ExitedWithCode(101), "^resolver consumed\n$");
}

}  // namespace
}  // namespace zarvi::shell
