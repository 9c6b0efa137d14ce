/*
 * Checks the names and the JSON form of the events that the desktop hands to the page. Kinds and
 * targets are enums in code and plain words in JSON, so the tests pin both the spelling and the
 * layout.
 */
#include "desktop_integration/desktop_event.h"

#include <gtest/gtest.h>

#include "base/json_write.h"

namespace zarvi::desktop_integration {
namespace {

TEST(DesktopEvent, JsonKeepsKeyOrderAndLeavesOutAnAbsentTarget) {
  struct Case {
    DesktopEvent event;
    std::string json;
  };
  // The texts are compared whole, so key order counts: kind, value, then target. An absent target
  // leaves its key out and is not written as null, while an empty value is still written as "".
  const Case cases[] = {
      {{"navigate", "#/lens/qr", std::nullopt}, R"({"kind":"navigate","value":"#/lens/qr"})"},
      {{"deepLink", "zarvi://open?x=1", std::nullopt},
       R"({"kind":"deepLink","value":"zarvi://open?x=1"})"},
      {{"openUtilityFile", "/home/u/a b.pdf", "strip-data"},
       R"({"kind":"openUtilityFile","value":"/home/u/a b.pdf","target":"strip-data"})"},
      {{"openFile", "", std::nullopt}, R"({"kind":"openFile","value":""})"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(base::to_json_text(desktop_event_json(c.event)), c.json);
  }
}

TEST(DesktopEvent, KindAndTargetNames) {
  EXPECT_EQ(desktop_event_kind_name(DesktopEventKind::Navigate), "navigate");
  EXPECT_EQ(desktop_event_kind_name(DesktopEventKind::OpenFile), "openFile");
  EXPECT_EQ(desktop_event_kind_name(DesktopEventKind::DeepLink), "deepLink");
  EXPECT_EQ(desktop_event_kind_name(DesktopEventKind::HotfolderFile), "hotfolderFile");
  EXPECT_EQ(desktop_event_kind_name(DesktopEventKind::OpenUtilityFile), "openUtilityFile");

  for (const UtilityTarget target : {UtilityTarget::Redact, UtilityTarget::Convert, UtilityTarget::StripData}) {
    // Each target must survive the way to its name and back, which fails if the two directions
    // disagree on a spelling.
    EXPECT_EQ(utility_target_from_name(utility_target_name(target)), target);
  }
  EXPECT_EQ(utility_target_name(UtilityTarget::StripData), "strip-data");
  // Names match exactly: another letter case, an underscore for the hyphen or a trailing space
  // gives no target.
  for (const char* unknown : {"", "Redact", "strip_data", "redact "}) {
    EXPECT_EQ(utility_target_from_name(unknown), std::nullopt) << unknown;
  }
}

}  // namespace
}  // namespace zarvi::desktop_integration
