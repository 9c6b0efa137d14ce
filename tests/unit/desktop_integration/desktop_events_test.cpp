/*
 * Exercises the queue of desktop events together with the set of paths that the page may read
 * back. Pushing a path event does two things: it records the path as delivered and queues an event
 * with its text. Polling empties the queue but leaves the delivered paths in place. The two parts
 * have separate locks, and the last tests break one at a time to show that the other goes on
 * working.
 */
#include "desktop_integration/desktop_events.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "base/json_write.h"
#include "desktop_integration/desktop_poll_events.h"
#include "desktop_integration/desktop_read_file.h"

namespace zarvi::desktop_integration {

// Poisons the state's locks the only way they get poisoned: a holder that leaves by an exception.
struct DesktopEventsProbe {
  // One function per lock, so a test can damage the queue or the delivered set and leave the other
  // intact.
  static void poison_queue(DesktopEvents& events) { poison(events.queue_); }
  static void poison_delivered(DesktopEvents& events) { poison(events.delivered_); }

 private:
  template <class T>
  static void poison(base::Poisonable<T>& state) {
    try {
      // The guard must still be held when the exception leaves the block. Unwinding destroys it
      // before the handler runs, and that is what marks the state as poisoned. The handler then
      // swallows the exception, so the test goes on.
      auto guard = state.lock_ignoring_poison();
      throw std::runtime_error("holder failed");
    } catch (const std::runtime_error&) {
    }
  }
};

namespace {

std::vector<std::string> values(const std::vector<DesktopEvent>& events) {
  std::vector<std::string> out;
  for (const DesktopEvent& event : events) out.push_back(event.value);
  return out;
}

// Both ends are included: numbered(129, 258) gives 130 texts.
std::vector<std::string> numbered(int from, int to) {
  std::vector<std::string> out;
  for (int i = from; i <= to; ++i) out.push_back(std::to_string(i));
  return out;
}

TEST(DesktopEvents, PollAnswersEverythingOnceOldestFirst) {
  DesktopEvents events;
  EXPECT_EQ(base::to_json_text(desktop_poll_events(events)), "[]");

  events.push_event(DesktopEventKind::Navigate, "#/lens/qr");
  events.push_event(DesktopEventKind::DeepLink, "zarvi://x");
  events.push_utility_file_event("/data/a.pdf", UtilityTarget::Convert);
  EXPECT_EQ(base::to_json_text(desktop_poll_events(events)),
            R"([{"kind":"navigate","value":"#/lens/qr"},{"kind":"deepLink","value":"zarvi://x"},)"
            R"({"kind":"openUtilityFile","value":"/data/a.pdf","target":"convert"}])");
  // The first poll took the events with it, so a second one finds nothing. An event reaches the
  // page once.
  EXPECT_EQ(base::to_json_text(desktop_poll_events(events)), "[]");
}

// The size is checked before the new event goes in. Push 257 finds 256 events, which is not more
// than 256, and just adds. Push 258 finds 257, drops 1 to 128 and then adds itself, leaving 129 to
// 258. The queue can therefore hold 257 events for a moment, and after 300 pushes 172 remain.
TEST(DesktopEvents, MoreThan256QueuedDropsTheOldest128BeforeThePush) {
  struct Case {
    int pushes;
    std::vector<std::string> kept;
  };
  const Case cases[] = {
      {256, numbered(1, 256)},
      {257, numbered(1, 257)},
      {258, numbered(129, 258)},
      {300, numbered(129, 300)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pushes);
    DesktopEvents events;
    for (int i = 1; i <= c.pushes; ++i) events.push_event(DesktopEventKind::Navigate, std::to_string(i));
    EXPECT_EQ(values(events.take_events()), c.kept);
  }
}

// The byte E9 alone is not valid UTF-8. The event carries text for the page, where that byte
// becomes U+FFFD, but the path is recorded with its original bytes, so it can still be matched as
// the file is really named.
TEST(DesktopEvents, PathEventsRecordThePathAndAnswerItsLossyText) {
  DesktopEvents events;
  events.push_path_event(DesktopEventKind::HotfolderFile, "/drop/caf\xe9.png");
  events.push_path_event(DesktopEventKind::OpenFile, "/drop/ok.png");

  EXPECT_EQ(values(events.take_events()),
            (std::vector<std::string>{"/drop/caf\xef\xbf\xbd.png", "/drop/ok.png"}));
  EXPECT_TRUE(events.is_delivered("/drop/caf\xe9.png"));
  EXPECT_TRUE(events.is_delivered("/drop/ok.png"));
  // A deep link is an event, never a readable path.
  events.push_event(DesktopEventKind::DeepLink, "zarvi://open");
  EXPECT_FALSE(events.is_delivered("zarvi://open"));
}

// Paths are compared segment by segment: doubled slashes, "." segments and a trailing slash make
// no difference. A ".." segment is not resolved, so even a spelling that leads to the same file is
// refused. Backslash is an ordinary character here, unlike in asset keys.
TEST(DesktopEvents, DeliveredPathsCompareWithSlashAsTheOnlySeparator) {
  DesktopEvents events;
  events.push_path_event(DesktopEventKind::OpenFile, "/home/u/Docs/a.pdf");
  struct Case {
    const char* asked;
    bool delivered;
  };
  const Case cases[] = {
      {"/home/u/Docs/a.pdf", true},
      {"/home//u/Docs///a.pdf", true},
      {"/home/./u/Docs/a.pdf", true},
      {"/home/u/Docs/a.pdf/", true},
      {"/home/u/docs/a.pdf", false},
      {"\\home\\u\\Docs\\a.pdf", false},
      {"/home/u\\Docs/a.pdf", false},
      {"/home/u/Docs/../Docs/a.pdf", false},
      {"home/u/Docs/a.pdf", false},
      {"/home/u/Docs/a.pdf ", false},
  };
  for (const Case& c : cases) EXPECT_EQ(events.is_delivered(c.asked), c.delivered) << c.asked;
}

TEST(DesktopEvents, PoisonedQueueDropsPushesAndPollsEmpty) {
  DesktopEvents events;
  events.push_event(DesktopEventKind::Navigate, "#/before");
  DesktopEventsProbe::poison_queue(events);

  events.push_path_event(DesktopEventKind::OpenFile, "/data/a.txt");
  // Neither the event queued before the damage nor the one pushed after it comes back. The poll
  // answers an empty list and does not fail.
  EXPECT_EQ(base::to_json_text(desktop_poll_events(events)), "[]");
  // The path was still recorded: its lock is a different one.
  EXPECT_TRUE(events.is_delivered("/data/a.txt"));
}

// A damaged delivered set answers no for every path asked here, including the one recorded while
// it was still intact. The doubt goes against reading, while the events themselves keep flowing.
TEST(DesktopEvents, PoisonedDeliveredSetStillQueuesButReadsNothing) {
  DesktopEvents events;
  events.push_path_event(DesktopEventKind::OpenFile, "/data/before.txt");
  DesktopEventsProbe::poison_delivered(events);

  events.push_path_event(DesktopEventKind::OpenFile, "/data/after.txt");
  EXPECT_EQ(values(events.take_events()),
            (std::vector<std::string>{"/data/before.txt", "/data/after.txt"}));
  for (const char* path : {"/data/before.txt", "/data/after.txt"}) {
    EXPECT_FALSE(events.is_delivered(path));
    // Reading asks the same set, so it is refused with the message for a path that was never
    // delivered.
    const auto read = desktop_read_file(events, path);
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error(), "path was not delivered by the desktop");
  }
}

}  // namespace
}  // namespace zarvi::desktop_integration
