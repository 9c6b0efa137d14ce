// One desktop event as the page polls it: what happened on the desktop side (a tray action, a
// launch argument, a file in the hot folder) in a form the page acts on.
#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace zarvi::desktop_integration {

enum class DesktopEventKind {
  Navigate,         // value: a route of the page, "#/…"
  OpenFile,         // value: the path of a file given at launch
  DeepLink,         // value: the "zarvi://" argument as given
  HotfolderFile,    // value: the path the hot-folder watcher reported
  OpenUtilityFile,  // value: a path; target: the utility tool
};

// "navigate", "openFile", "deepLink", "hotfolderFile", "openUtilityFile".
[[nodiscard]] std::string_view desktop_event_kind_name(DesktopEventKind kind);

// The utility tools that "--open-with=" can send files to.
enum class UtilityTarget { Redact, Convert, StripData };

// "redact", "convert", "strip-data".
[[nodiscard]] std::string_view utility_target_name(UtilityTarget target);
[[nodiscard]] std::optional<UtilityTarget> utility_target_from_name(std::string_view name);

struct DesktopEvent {
  std::string kind;
  std::string value;
  std::optional<std::string> target;  // only on "openUtilityFile"

  friend bool operator==(const DesktopEvent&, const DesktopEvent&) = default;
};

// {"kind":…,"value":…,"target":…} in that order; "target" is left out (not null) when absent.
[[nodiscard]] nlohmann::ordered_json desktop_event_json(const DesktopEvent& event);

}  // namespace zarvi::desktop_integration
