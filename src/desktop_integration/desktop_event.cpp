/*
 * Gives event kinds and utility targets the names the page sees, and turns an event into JSON. One
 * table serves both directions of the target names, so a name taken from it leads back to the same
 * target.
 */
#include "desktop_integration/desktop_event.h"

#include <array>
#include <utility>

namespace zarvi::desktop_integration {

namespace {

constexpr std::array<std::pair<UtilityTarget, std::string_view>, 3> kUtilityTargets{{
    {UtilityTarget::Redact, "redact"},
    {UtilityTarget::Convert, "convert"},
    {UtilityTarget::StripData, "strip-data"},
}};

}  // namespace

std::string_view desktop_event_kind_name(DesktopEventKind kind) {
  switch (kind) {
    case DesktopEventKind::Navigate: return "navigate";
    case DesktopEventKind::OpenFile: return "openFile";
    case DesktopEventKind::DeepLink: return "deepLink";
    case DesktopEventKind::HotfolderFile: return "hotfolderFile";
    case DesktopEventKind::OpenUtilityFile: return "openUtilityFile";
  }
  // Reached only by a value outside the enumerators, which gets an empty name.
  return {};
}

std::string_view utility_target_name(UtilityTarget target) {
  for (const auto& [known, name] : kUtilityTargets) {
    if (known == target) return name;
  }
  return {};
}

// The match is exact and case-sensitive: "Convert" gives nothing.
std::optional<UtilityTarget> utility_target_from_name(std::string_view name) {
  for (const auto& [target, known] : kUtilityTargets) {
    if (known == name) return target;
  }
  return std::nullopt;
}

nlohmann::ordered_json desktop_event_json(const DesktopEvent& event) {
  // The ordered type keeps keys in insertion order, where plain nlohmann::json would sort them.
  nlohmann::ordered_json json = nlohmann::ordered_json::object();
  json["kind"] = event.kind;
  json["value"] = event.value;
  if (event.target) json["target"] = *event.target;
  return json;
}

}  // namespace zarvi::desktop_integration
