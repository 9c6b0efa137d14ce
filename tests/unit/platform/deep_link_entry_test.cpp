/*
 * Pins down the text that lets a desktop open links of a URL scheme with the program, and the rule
 * for making that entry the default handler. A program path becomes a quoted Exec argument, the
 * entry carries a path quoted that way in front of %u, and the chooser then edits a list of
 * defaults to name the entry. The tests compare strings only and touch no file.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/deep_link_registration.h"

namespace zarvi::platform {
namespace {

constexpr std::string_view kMime = "x-scheme-handler/zarvi";
constexpr std::string_view kOurs = "app.zarvi.Desktop-handler.desktop";

// Two layers of escaping stack. Quoting puts a backslash before a double quote, backtick, dollar
// sign or backslash, and the string value then doubles each backslash. So one backslash in the
// path ends up as four, while a double quote ends up behind two. A percent sign is doubled because
// a single one would start a field code such as %u.
TEST(DesktopExecArgument, QuotesThenEscapesForTheStringValue) {
  struct Case {
    std::string path;
    std::string exec;
  };
  const Case cases[] = {
      {"/usr/bin/zarvi", R"("/usr/bin/zarvi")"},
      {"/opt/My App/zarvi", R"("/opt/My App/zarvi")"},
      {R"(/a"b)", R"("/a\\"b")"},
      {"/a`b$c", R"("/a\\`b\\$c")"},
      {R"(/a\b)", R"("/a\\\\b")"},
      {"/100%/z", R"("/100%%/z")"},
      {"/a'b;c&d|e<f>g*h?i#j(k)l~m", R"("/a'b;c&d|e<f>g*h?i#j(k)l~m")"},
      {"/a\nb\tc\rd", R"("/a\nb\tc\rd")"},
      {"/\xc3\xbc/zarvi", "\"/\xc3\xbc/zarvi\""},
  };
  for (const Case& c : cases) {
    const auto exec = desktop_exec_argument(c.path);
    // Ends the test on an error, because the next line reads the value and there would be none.
    ASSERT_TRUE(exec) << exec.error();
    EXPECT_EQ(*exec, c.exec) << c.path;
  }
  // Line feed, tab and carriage return are control characters too, but the string value has
  // escapes for them. 0x01 has none, so the path is refused.
  EXPECT_EQ(desktop_exec_argument("/a\x01").error(), "the program path holds a control character");
  // 0xE9 opens a three-byte UTF-8 sequence, and here the string ends right after it.
  EXPECT_EQ(desktop_exec_argument("/caf\xe9").error(), "the program path is not valid UTF-8");
}

TEST(LinkHandlerEntry, DeclaresTheSchemeAndOpensLinksWithTheProgram) {
  const auto text = link_handler_desktop_entry(
      {.scheme = "zarvi", .desktop_id = std::string(kOurs), .name = "Zarvi", .executable = "/opt/Zarvi/zarvi"});
  ASSERT_TRUE(text) << text.error();
  EXPECT_EQ(*text,
            "[Desktop Entry]\n"
            "Type=Application\n"
            "Name=Zarvi\n"
            "Exec=\"/opt/Zarvi/zarvi\" %u\n"
            "Terminal=false\n"
            "NoDisplay=true\n"
            "MimeType=x-scheme-handler/zarvi;\n");

  // Each of these breaks one field: a space in the scheme, a program path that is not absolute,
  // and a line feed in the name, which would start a new line in the entry.
  EXPECT_FALSE(link_handler_desktop_entry({"zar vi", std::string(kOurs), "Zarvi", "/z"}));
  EXPECT_FALSE(link_handler_desktop_entry({"zarvi", std::string(kOurs), "Zarvi", "z"}));
  EXPECT_FALSE(link_handler_desktop_entry({"zarvi", std::string(kOurs), "Zar\nvi", "/z"}));
}

TEST(ChooseDefaultHandler, SetsOursOnlyWhenNothingIsChosen) {
  struct Case {
    const char* name;
    std::string before;
    HandlerChoice choice;
    std::string after;  // for SetToOurs
  };
  const std::string line = "x-scheme-handler/zarvi=app.zarvi.Desktop-handler.desktop;\n";
  // Only a value under [Default Applications] or [Added Associations] counts as a choice, and the
  // default wins if both have one. In a list the first name decides, so ours followed by b.desktop
  // is already ours. An empty value counts as no choice and its line is filled where it stands;
  // otherwise our line goes to the end of the default group, which is appended if absent.
  const Case cases[] = {
      {"no file", "", HandlerChoice::SetToOurs, "[Default Applications]\n" + line},
      {"group with other keys",
       "[Default Applications]\ntext/html=firefox.desktop\n\n[Added Associations]\nimage/png=gimp.desktop;\n",
       HandlerChoice::SetToOurs,
       "[Default Applications]\ntext/html=firefox.desktop\n" + line +
           "\n[Added Associations]\nimage/png=gimp.desktop;\n"},
      {"no default group, no final line feed", "[Added Associations]\nimage/png=gimp.desktop;",
       HandlerChoice::SetToOurs,
       "[Added Associations]\nimage/png=gimp.desktop;\n\n[Default Applications]\n" + line},
      {"empty value is filled in place",
       "# mine\n[Default Applications]\nx-scheme-handler/zarvi=\ntext/html=f.desktop\n", HandlerChoice::SetToOurs,
       "# mine\n[Default Applications]\n" + line + "text/html=f.desktop\n"},
      {"key in another group does not count", "[Removed Associations]\nx-scheme-handler/zarvi=other.desktop;\n",
       HandlerChoice::SetToOurs,
       "[Removed Associations]\nx-scheme-handler/zarvi=other.desktop;\n\n[Default Applications]\n" + line},
      {"the user's default", "[Default Applications]\nx-scheme-handler/zarvi=other.desktop;\n",
       HandlerChoice::KeptUsersChoice, ""},
      {"the user's default, spaced", "[Default Applications]\n x-scheme-handler/zarvi = other.desktop\n",
       HandlerChoice::KeptUsersChoice, ""},
      {"an added association", "[Added Associations]\nx-scheme-handler/zarvi=other.desktop;ours.desktop;\n",
       HandlerChoice::KeptUsersChoice, ""},
      {"the default decides over an association",
       "[Added Associations]\nx-scheme-handler/zarvi=other.desktop;\n[Default Applications]\n" + line,
       HandlerChoice::AlreadyOurs, ""},
      {"ours already", "[Default Applications]\n" + line, HandlerChoice::AlreadyOurs, ""},
      {"ours first of a list", "[Default Applications]\r\nx-scheme-handler/zarvi=app.zarvi.Desktop-handler.desktop;b.desktop;\r\n",
       HandlerChoice::AlreadyOurs, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const MimeappsUpdate update = choose_default_handler(c.before, kMime, kOurs);
    EXPECT_EQ(update.choice, c.choice);
    // The text is compared for this outcome alone, so the empty `after` of the other rows claims
    // nothing about it.
    if (c.choice == HandlerChoice::SetToOurs) {
      EXPECT_EQ(update.text, c.after);
    }
  }
}

}  // namespace
}  // namespace zarvi::platform
