// How the desktop learns to send "zarvi://…" links to this program: a desktop entry in the
// user's applications folder that declares the scheme, and the scheme's default handler in the
// user's mimeapps.list, set only while the user has chosen none. Running it again changes
// nothing that is already right, and a handler the user chose is never replaced.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.h"
#include "platform/environment.h"

namespace zarvi::platform {

struct LinkHandlerEntry {
  std::string scheme;                // "zarvi"
  std::string desktop_id;            // the entry's file name, link_handler_desktop_id(identifier)
  std::string name;                  // shown by the desktop where it lists handlers
  std::filesystem::path executable;  // absolute path of the program
};

// "<identifier>-handler.desktop": an id of its own, so that the entry never hides the
// application entry a package may install under "<identifier>.desktop".
[[nodiscard]] std::string link_handler_desktop_id(std::string_view identifier);

// One Exec argument, quoted and escaped as freedesktop.org desktop entries require: inside double
// quotes, '"', '`', '$' and '\' get a backslash; '%' becomes "%%"; then the string-value escapes
// ('\' → "\\", line feed → "\n", tab → "\t", carriage return → "\r"). Refuses text that is not
// UTF-8 or holds other control characters, which an entry cannot carry.
[[nodiscard]] Result<std::string> desktop_exec_argument(std::string_view argument);

// The whole entry file: a hidden application that opens "%u" links of the scheme.
[[nodiscard]] Result<std::string> link_handler_desktop_entry(const LinkHandlerEntry& entry);

enum class HandlerChoice {
  SetToOurs,        // none was chosen; ours is now the default
  AlreadyOurs,      // ours was the choice already
  KeptUsersChoice,  // another handler is chosen; left as it is
};

struct MimeappsUpdate {
  HandlerChoice choice;
  std::string text;  // the new file text when choice is SetToOurs
};

// Decides on the text of a mimeapps.list (empty when there is none). A handler counts as chosen
// when `mime_type` has a non-empty value under [Default Applications], or else under
// [Added Associations]; its first entry tells whether it is ours. Otherwise the key is set under
// the first [Default Applications] group (added when missing); every other line stays as it was.
[[nodiscard]] MimeappsUpdate choose_default_handler(std::string_view mimeapps_text,
                                                    std::string_view mime_type,
                                                    std::string_view desktop_id);

enum class EntryChange { Written, Unchanged };

struct LinkHandlerRegistration {
  EntryChange entry;
  HandlerChoice handler;
  std::filesystem::path entry_path;      // $XDG_DATA_HOME/applications/<desktop id>
  std::filesystem::path mimeapps_path;   // $XDG_CONFIG_HOME/mimeapps.list
};

// Writes the entry (only when its text differs) and settles the default handler of
// "x-scheme-handler/<scheme>". Files are replaced atomically; a mimeapps.list that is a link is
// updated where it points, so that a link kept by the user's own tools stays a link.
[[nodiscard]] Result<LinkHandlerRegistration> register_link_handler(
    const LinkHandlerEntry& entry, const EnvironmentLookup& env = user_folders_environment());

}  // namespace zarvi::platform
