/*
 * Runs command bodies through guard_command and checks the single reply that lands in a Page,
 * whether the body throws before or after it answers. The replies travel from the Responder inside
 * an Invocation into the page's vector, so the tests count them after the Invocation is gone. A
 * last test reads arguments, headers and raw bytes straight from an Invocation, without the guard.
 */
#include "shell/command_guard.h"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <vector>

namespace zarvi::shell {
namespace {

struct Page {
  std::vector<Reply> replies;
};

// The responder keeps a reference to the page, so the page has to outlive the returned Invocation.
// The callers declare the page first for that reason.
Invocation call_answering_into(Page& page) {
  return Invocation("remote_fetch", Caller{.window_label = "main", .webview_label = "main", .webview_id = WebviewId{1}},
                    nlohmann::json::object(), {}, Responder([&page](Reply r) { page.replies.push_back(std::move(r)); }));
}

TEST(CommandGuardTest, LibraryExceptionsBecomeTheAnswer) {
  struct Case {
    const char* name;
    std::function<void()> body;
    // Empty for the JSON case, where the parser chooses the wording; that case then checks just
    // that the error text is not empty.
    std::string message;
  };
  const Case cases[] = {
      {"json", [] { [[maybe_unused]] auto v = nlohmann::json::parse("{"); }, ""},
      {"runtime error", [] { throw std::runtime_error("disk gone"); }, "disk gone"},
      {"allocation", [] { throw std::bad_alloc(); }, "std::bad_alloc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Page page;
    {
      // The inner block ends the Invocation before the replies are counted, so an extra answer
      // sent on destruction would show up as a second entry.
      Invocation call = call_answering_into(page);
      guard_command(call, c.body);
    }
    ASSERT_EQ(page.replies.size(), 1u);
    EXPECT_EQ(page.replies[0].kind, ReplyKind::Error);
    if (!c.message.empty()) {
      EXPECT_EQ(page.replies[0].text, c.message);
    }
    EXPECT_FALSE(page.replies[0].text.empty());
  }
}

TEST(CommandGuardTest, ADispatcherBodyNamesTheExceptionAnInternalError) {
  Page page;
  {
    Invocation call = call_answering_into(page);
    // The third argument changes the text: the same exception gives "disk gone" by default and
    // "internal error: disk gone" here.
    guard_command(call, [] { throw std::runtime_error("disk gone"); }, ExceptionAnswer::InternalError);
  }
  ASSERT_EQ(page.replies.size(), 1u);
  EXPECT_EQ(page.replies[0].kind, ReplyKind::Error);
  EXPECT_EQ(page.replies[0].text, "internal error: disk gone");
}

TEST(CommandGuardTest, AnExceptionAfterTheAnswerAddsNoSecondAnswer) {
  Page page;
  {
    Invocation call = call_answering_into(page);
    // The body answers 1 and then throws. The page must keep that one reply, and the exception
    // text must not reach it.
    guard_command(call, [&] {
      call.responder().resolve(1);
      throw std::runtime_error("cleanup failed");
    });
  }
  ASSERT_EQ(page.replies.size(), 1u);
  EXPECT_EQ(page.replies[0].text, "1");
}

TEST(InvocationTest, ArgumentsAndHeadersAsCommandsReadThem) {
  Page page;
  Invocation json_call("native_send", {}, nlohmann::json{{"sessionId", "s1"}}, {{"x-file", "a.bin"}},
                       Responder([&page](Reply r) { page.replies.push_back(std::move(r)); }));
  EXPECT_EQ(json_call.args().get<std::string>("sessionId").value(), "s1");
  EXPECT_EQ(json_call.args().get<std::string>("lane").error(),
            "invalid args `lane` for command `native_send`: command native_send missing required key lane");
  // Header lookup ignores case, but the whole name must match: "X-File" finds "x-file", while
  // "x-files" finds nothing.
  EXPECT_EQ(json_call.header("X-File").value_or(""), "a.bin");
  EXPECT_FALSE(json_call.header("x-files").has_value());

  Invocation raw_call("remote_fetch", {}, Bytes{1, 2}, {}, Responder([&page](Reply r) { page.replies.push_back(std::move(r)); }));
  EXPECT_TRUE(raw_call.has_raw_body());
  EXPECT_EQ(raw_call.raw_body(), (Bytes{1, 2}));
  EXPECT_EQ(raw_call.args().get<std::string>("request").error(),
            "invalid args `request` for command `remote_fetch`: command remote_fetch expected a value for key "
            "request but the IPC call used a bytes payload");
  // Both calls are answered by hand because a Responder destroyed while pending sends an internal
  // error of its own.
  json_call.responder().resolve(nullptr);
  raw_call.responder().resolve(nullptr);
}

}  // namespace
}  // namespace zarvi::shell
