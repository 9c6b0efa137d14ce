/*
 * Queues desktop events for the page and remembers which paths were announced, with the identity
 * of each path's folder. The path pushes record the path before they queue the event, so that a
 * page quick to poll does not ask for a path still unrecorded. Taking the events empties the queue
 * but leaves the recorded paths in place.
 */
#include "desktop_integration/desktop_events.h"

#include <utility>

#include "base/utf8.h"
#include "platform/last_component.h"
#include "platform/path_comparison.h"

namespace zarvi::desktop_integration {

namespace {

// Never shown: a poisoned lock makes the operation degrade, not fail.
constexpr std::string_view kPoisoned = "desktop events poisoned";

// Identifies the folder part of the path, not the file; links are followed, so a linked folder
// counts as the one it points to.
std::optional<platform::FileIdentity> folder_of(const std::filesystem::path& path) {
  return platform::identity_of(platform::split_last_component(path.native()).folder, platform::FollowLinks::Yes);
}

}  // namespace

void DesktopEvents::push_event(DesktopEventKind kind, std::string value) {
  queue_event({.kind = std::string(desktop_event_kind_name(kind)), .value = std::move(value), .target = {}});
}

void DesktopEvents::push_path_event(DesktopEventKind kind, const std::filesystem::path& path) {
  record_delivered(path, folder_of(path));
  push_event(kind, base::utf8_lossy(path.native()));
}

void DesktopEvents::push_path_event(DesktopEventKind kind, const std::filesystem::path& path,
                                    platform::FileIdentity folder) {
  // The caller's identity is used as given; a lookup by name here could find another folder put in
  // its place since.
  record_delivered(path, folder);
  push_event(kind, base::utf8_lossy(path.native()));
}

void DesktopEvents::push_utility_file_event(const std::filesystem::path& path, UtilityTarget target) {
  record_delivered(path, folder_of(path));
  queue_event({
      .kind = std::string(desktop_event_kind_name(DesktopEventKind::OpenUtilityFile)),
      .value = base::utf8_lossy(path.native()),
      .target = std::string(utility_target_name(target)),
  });
}

std::vector<DesktopEvent> DesktopEvents::take_events() {
  auto queue = queue_.lock(kPoisoned);
  if (!queue) return {};
  // The swap happens under the lock, so an event pushed meanwhile lands either in this batch or in
  // the next, never in both.
  return std::exchange(**queue, {});
}

bool DesktopEvents::is_delivered(std::string_view path) { return find_delivered(path).has_value(); }

std::optional<DeliveredPath> DesktopEvents::find_delivered(std::string_view path) {
  // The key is made before the lock is taken, which keeps the locked section to the lookup and the
  // copy of its result.
  const std::string key = platform::path_comparison_key(path);
  auto delivered = delivered_.lock(kPoisoned);
  if (!delivered) return std::nullopt;
  const auto found = (*delivered)->find(key);
  if (found == (*delivered)->end()) return std::nullopt;
  return found->second;
}

void DesktopEvents::record_delivered(const std::filesystem::path& path, std::optional<platform::FileIdentity> folder) {
  std::string key = platform::path_comparison_key(path.native());
  auto delivered = delivered_.lock(kPoisoned);
  // The latest announcement wins: a folder made anew under the same name holds the file now.
  if (delivered) (**delivered)[std::move(key)] = DeliveredPath{.folder = folder};
}

void DesktopEvents::queue_event(DesktopEvent event) {
  auto queue = queue_.lock(kPoisoned);
  if (!queue) return;
  std::vector<DesktopEvent>& events = **queue;
  // With 257 events queued, the 128 oldest go and 129 stay, 130 with the new one; with 256 nothing
  // is dropped.
  if (events.size() > kTrimAbove) {
    events.erase(events.begin(), events.begin() + static_cast<std::ptrdiff_t>(kTrimCount));
  }
  events.push_back(std::move(event));
}

}  // namespace zarvi::desktop_integration
