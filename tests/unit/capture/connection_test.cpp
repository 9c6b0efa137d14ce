// The connection against a stand-in browser on plain pipes in this process: the test reads the
// commands the connection writes and answers them by hand.
#include "capture/devtools/connection.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <string>

#include <gtest/gtest.h>

namespace zarvi::capture::devtools {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// An upper limit for waits that should end long before it, so a slow machine does not fail them.
// Tests that expect a timeout use 50ms instead.
constexpr auto kGenerous = 30s;

// Holds the browser's end of two pipes, one for commands and one for replies, and hands the other
// ends to a real connection. Nothing is answered by itself: a test decides what is sent, in what
// order, and when either pipe closes.
class FakeBrowser {
 public:
  // The message cap can be lowered so that a test reaches it with a few bytes.
  explicit FakeBrowser(std::size_t max_message_bytes = kMaxMessageBytes) {
    int commands[2];
    int replies[2];
    EXPECT_EQ(::pipe2(commands, O_CLOEXEC), 0);
    EXPECT_EQ(::pipe2(replies, O_CLOEXEC), 0);
    // A pipe's index 0 is its read end and 1 its write end. The fake keeps the read end of
    // commands and the write end of replies; the connection takes the opposite two. Were a second
    // write end of replies left open, hang_up would not give the connection an end of file.
    commands_in_.reset(commands[0]);
    replies_out_.reset(replies[1]);
    auto opened = Connection::open(base::UniqueFd(commands[1]), base::UniqueFd(replies[0]), max_message_bytes);
    EXPECT_TRUE(opened.has_value()) << opened.error();
    connection = std::move(*opened);
  }

  // The next command the connection sent, without its NUL.
  Json read_command() {
    // Reads one byte at a time so that it stops right at the NUL and leaves a following command in
    // the pipe. It blocks until a command arrives; if the pipe ends first, the text is empty and
    // parsing throws.
    std::string text;
    char byte = 0;
    while (::read(commands_in_.get(), &byte, 1) == 1 && byte != '\0') text.push_back(byte);
    return Json::parse(text);
  }

  // Writes the bytes as they are, with no NUL added, which lets a test send an unfinished or
  // broken message.
  void send(const std::string& bytes) { ASSERT_EQ(::write(replies_out_.get(), bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size())); }
  // The NUL is built by count because the literal "\0" would convert to an empty string and leave
  // the message without an end.
  void send(const Json& message) { send(message.dump() + std::string(1, '\0')); }
  // Closing the one write end lets the connection read an end of file once the replies already in
  // the pipe are used up.
  void hang_up() { replies_out_.reset(); }
  void stop_reading() { commands_in_.reset(); }

  std::shared_ptr<Connection> connection;

 private:
  base::UniqueFd commands_in_;
  base::UniqueFd replies_out_;
};

TEST(DevtoolsConnection, CallsGetTheirOwnRepliesAndErrorTexts) {
  FakeBrowser browser;
  // A call blocks until its reply comes, so it runs on another thread while the test thread plays
  // the browser.
  auto first = std::async(std::launch::async, [&] {
    return browser.connection->call("Page.navigate", {{"url", "http://a.test/"}}, "S1", Clock::now() + kGenerous);
  });
  // Reading the first command before starting the second call fixes the numbering: Page.navigate
  // gets id 1 and the other call id 2.
  const Json command = browser.read_command();
  EXPECT_EQ(command, (Json{{"id", 1}, {"method", "Page.navigate"}, {"params", {{"url", "http://a.test/"}}}, {"sessionId", "S1"}}));
  auto second = std::async(std::launch::async, [&] {
    return browser.connection->call("Nope.nothing", Json(), "", Clock::now() + kGenerous);
  });
  const Json other = browser.read_command();
  // Null params go out as an empty object, and an empty session leaves the sessionId key out.
  EXPECT_EQ(other, (Json{{"id", 2}, {"method", "Nope.nothing"}, {"params", Json::object()}}));

  // Answered out of order, each reaches its own call.
  browser.send(Json{{"id", 2}, {"error", {{"code", -32601}, {"message", "'Nope.nothing' wasn't found"}}}});
  browser.send(Json{{"id", 1}, {"result", {{"frameId", "F"}}}});
  auto navigated = first.get();
  ASSERT_TRUE(navigated.has_value()) << navigated.error();
  EXPECT_EQ(*navigated, (Json{{"frameId", "F"}}));
  auto refused = second.get();
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), "'Nope.nothing' wasn't found");
}

TEST(DevtoolsConnection, EventsAfterSubscribingWaitUntilTaken) {
  FakeBrowser browser;
  // The subscription comes before the events are sent; it covers one method on session S1.
  EventSubscription load = browser.connection->subscribe("S1", {"Page.lifecycleEvent"});
  // Four near misses and hits in turn: the right method on another session, another method on S1,
  // a matching event that the filter below turns down, and the one it waits for.
  browser.send(Json{{"method", "Page.lifecycleEvent"}, {"sessionId", "S2"}, {"params", {{"name", "load"}}}});
  browser.send(Json{{"method", "Page.frameNavigated"}, {"sessionId", "S1"}, {"params", Json::object()}});
  browser.send(Json{{"method", "Page.lifecycleEvent"}, {"sessionId", "S1"}, {"params", {{"name", "init"}}}});
  browser.send(Json{{"method", "Page.lifecycleEvent"}, {"sessionId", "S1"}, {"params", {{"name", "load"}}}});

  // Passing over the init event also drops it: the accept-everything wait further down finds
  // nothing and times out.
  auto event = load.next([](const Event& e) { return e.params["name"] == "load"; }, Clock::now() + kGenerous);
  ASSERT_TRUE(event.has_value()) << event.error();
  EXPECT_EQ(event->session, "S1");
  EXPECT_EQ(event->method, "Page.lifecycleEvent");

  // Nothing else was for this subscription: the next wait ends at its deadline.
  auto none = load.next([](const Event&) { return true; }, Clock::now() + 50ms);
  ASSERT_FALSE(none.has_value());
  EXPECT_EQ(none.error(), "timed out waiting for Page.lifecycleEvent");
}

TEST(DevtoolsConnection, AReplyAfterTheDeadlineIsDropped) {
  FakeBrowser browser;
  // No thread is needed here, as nobody answers and the call returns at its deadline. Its command
  // stays in the pipe and is read afterwards.
  auto late = browser.connection->call("Slow.method", Json(), "", Clock::now() + 50ms);
  ASSERT_FALSE(late.has_value());
  EXPECT_EQ(late.error(), "timed out waiting for the browser's answer to Slow.method");
  (void)browser.read_command();
  browser.send(Json{{"id", 1}, {"result", {{"late", true}}}});

  auto next = std::async(std::launch::async, [&] {
    return browser.connection->call("Fast.method", Json(), "", Clock::now() + kGenerous);
  });
  // The late reply to id 1 is already ahead in the pipe, so the connection meets it before the
  // answer to id 2. The second call must still get false, not the late true.
  EXPECT_EQ(browser.read_command()["id"], 2);
  browser.send(Json{{"id", 2}, {"result", {{"late", false}}}});
  auto answered = next.get();
  ASSERT_TRUE(answered.has_value()) << answered.error();
  EXPECT_EQ(*answered, (Json{{"late", false}}));
}

TEST(DevtoolsConnection, TheEndOfThePipeFailsWaitingAndLaterCalls) {
  FakeBrowser browser;
  // An empty session and no method list; this subscription is here to show that waiting for events
  // fails along with the calls.
  EventSubscription events = browser.connection->subscribe("");
  auto waiting = std::async(std::launch::async, [&] {
    return browser.connection->call("Never.answered", Json(), "", Clock::now() + kGenerous);
  });
  (void)browser.read_command();
  // The command has been read by now, so the call is under way when the pipe ends and not refused
  // at its start.
  browser.hang_up();
  auto failed = waiting.get();
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error(), "the browser connection closed");
  auto event = events.next([](const Event&) { return true; }, Clock::now() + kGenerous);
  ASSERT_FALSE(event.has_value());
  EXPECT_EQ(event.error(), "the browser connection closed");
  // A call made after the end fails with the same text instead of running to its deadline.
  auto later = browser.connection->call("Browser.getVersion", Json(), "", Clock::now() + kGenerous);
  ASSERT_FALSE(later.has_value());
  EXPECT_EQ(later.error(), "the browser connection closed");
}

// A tab can end in two ways: the detach message names the session S1, while the destroyed message
// names just the target T1.
TEST(DevtoolsConnection, AClosedTabFailsWaitingAndLaterCallsOnItsSessionOnly) {
  struct Case {
    const char* name;
    Json end_of_tab;
  };
  const Case cases[] = {
      {"detached", Json{{"method", "Target.detachedFromTarget"}, {"params", {{"sessionId", "S1"}, {"targetId", "T1"}}}}},
      {"destroyed", Json{{"method", "Target.targetDestroyed"}, {"params", {{"targetId", "T1"}}}}},
  };
  for (const Case& c : cases) {
    FakeBrowser browser;
    // This message ties session S1 to target T1. The destroyed case depends on it, since the later
    // message holds no session id to match.
    browser.send(Json{{"method", "Target.attachedToTarget"},
                      {"params", {{"sessionId", "S1"}, {"targetInfo", {{"targetId", "T1"}, {"type", "page"}}}}}});
    EventSubscription load = browser.connection->subscribe("S1", {"Page.lifecycleEvent"});
    auto waiting = std::async(std::launch::async, [&] {
      return browser.connection->call("Runtime.evaluate", Json(), "S1", Clock::now() + kGenerous);
    });
    (void)browser.read_command();
    browser.send(c.end_of_tab);
    auto failed = waiting.get();
    ASSERT_FALSE(failed.has_value()) << c.name;
    EXPECT_EQ(failed.error(), "the tab was closed") << c.name;
    auto event = load.next([](const Event&) { return true; }, Clock::now() + kGenerous);
    ASSERT_FALSE(event.has_value()) << c.name;
    EXPECT_EQ(event.error(), "the tab was closed") << c.name;
    auto later = browser.connection->call("Page.enable", Json(), "S1", Clock::now() + kGenerous);
    ASSERT_FALSE(later.has_value()) << c.name;
    EXPECT_EQ(later.error(), "the tab was closed") << c.name;

    // The browser itself still answers.
    auto other = std::async(std::launch::async, [&] {
      return browser.connection->call("Browser.getVersion", Json(), "", Clock::now() + kGenerous);
    });
    // The first command to arrive must be Browser.getVersion, so the refused Page.enable was not
    // written to the pipe. Had it been, its id would be answered here and the real call would time
    // out.
    const Json command = browser.read_command();
    browser.send(Json{{"id", command["id"]}, {"result", {{"product", "Test/1"}}}});
    EXPECT_TRUE(other.get().has_value()) << c.name;
  }
}

TEST(DevtoolsConnection, BrokenMessagesEndTheConnection) {
  struct Case {
    const char* name;
    std::string bytes;
    const char* error;
  };
  // The 100 bytes carry no NUL, so the cap of 64 has to act before the message ends. The second
  // case is short enough but stops after the colon.
  const Case cases[] = {
      {"over the cap", std::string(100, 'x'), "a message from the browser is longer than 64 bytes"},
      {"not JSON", std::string("{\"id\":") + std::string(1, '\0'), "the browser sent a message that is not JSON"},
  };
  for (const Case& c : cases) {
    FakeBrowser browser(64);
    auto waiting = std::async(std::launch::async, [&] {
      return browser.connection->call("Any.method", Json(), "", Clock::now() + kGenerous);
    });
    (void)browser.read_command();
    browser.send(c.bytes);
    auto failed = waiting.get();
    ASSERT_FALSE(failed.has_value()) << c.name;
    EXPECT_EQ(failed.error(), c.error) << c.name;
    // The connection keeps the reason it ended, the same text that the waiting call received.
    EXPECT_EQ(browser.connection->ended(), c.error) << c.name;
  }
}

// Writing to a pipe without a reader raises SIGPIPE, which by default would kill the whole test
// program, so reaching the checks is part of the test.
TEST(DevtoolsConnection, WritingToABrowserThatStoppedReadingIsAnErrorNotASignal) {
  FakeBrowser browser;
  browser.stop_reading();
  auto failed = browser.connection->call("Browser.getVersion", Json(), "", Clock::now() + kGenerous);
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error(), "the browser connection closed");
}

}  // namespace
}  // namespace zarvi::capture::devtools
