// DesktopEvents: the managed state behind the desktop-event queue. It holds the events the page
// has not polled yet and the set of paths announced to the page, the only files the page may read
// back. Each member has its own lock; no code holds both at once (a path event takes `delivered`,
// lets it go, then takes `queue`). Events come from the main thread and from the hot-folder
// watcher's thread; the commands run in the dispatcher.
//
// A poisoned lock degrades instead of failing: a push drops its event (or does not record its
// path), a poll finds nothing, a read finds the path undelivered.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/poisonable.h"
#include "desktop_integration/desktop_event.h"
#include "platform/file_identity.h"

namespace zarvi::desktop_integration {

class DesktopEvents;

namespace test_hook {
void hold_reads(DesktopEvents& events, std::function<void()> hold);
}  // namespace test_hook

// What a read of a delivered path may open: the folder the file was announced in, as it was then.
// A folder that could not be looked at when the file was announced is absent, and no folder
// found under the name later is that one.
struct DeliveredPath {
  std::optional<platform::FileIdentity> folder;
};

class DesktopEvents {
 public:
  // A push that finds more than kTrimAbove events queued first drops the kTrimCount oldest, so an
  // unpolled queue never holds more than kTrimAbove + 1.
  static constexpr std::size_t kTrimAbove = 256;
  static constexpr std::size_t kTrimCount = 128;

  DesktopEvents() = default;
  DesktopEvents(const DesktopEvents&) = delete;
  DesktopEvents& operator=(const DesktopEvents&) = delete;

  // Queues an event without a target.
  void push_event(DesktopEventKind kind, std::string value);

  // Records `path` as delivered, then queues an event whose value is the path's text (lossy UTF-8).
  // The path's folder is recorded as the one found under its name now.
  void push_path_event(DesktopEventKind kind, const std::filesystem::path& path);
  // The same for a file whose folder the caller already holds (a watched folder).
  void push_path_event(DesktopEventKind kind, const std::filesystem::path& path, platform::FileIdentity folder);

  // As push_path_event, as an "openUtilityFile" event with the tool as its target.
  void push_utility_file_event(const std::filesystem::path& path, UtilityTarget target);

  // Every queued event, oldest first; the queue is empty afterwards.
  [[nodiscard]] std::vector<DesktopEvent> take_events();

  // Whether `path` names a delivered path under the platform's path comparison.
  [[nodiscard]] bool is_delivered(std::string_view path);
  // The same, with the folder recorded for it by its latest announcement.
  [[nodiscard]] std::optional<DeliveredPath> find_delivered(std::string_view path);

  // Called by each read of a delivered file before it opens the file, with no lock held. Does
  // nothing outside tests (desktop_integration/desktop_read_file_test_hook.h).
  void before_read() const {
    if (read_hold_) read_hold_();
  }

 private:
  friend struct DesktopEventsProbe;  // tests reach the locks to poison them
  friend void test_hook::hold_reads(DesktopEvents& events, std::function<void()> hold);

  void record_delivered(const std::filesystem::path& path, std::optional<platform::FileIdentity> folder);
  void queue_event(DesktopEvent event);

  base::Poisonable<std::vector<DesktopEvent>> queue_;
  // By comparison key (platform/path_comparison.h), so that equal paths are one member.
  base::Poisonable<std::map<std::string, DeliveredPath, std::less<>>> delivered_;
  // Set before the first command, never changed afterwards.
  std::function<void()> read_hold_;
};

}  // namespace zarvi::desktop_integration
