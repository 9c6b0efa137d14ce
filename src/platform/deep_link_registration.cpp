/*
 * Registers a link handler in two steps: a desktop entry is written, then mimeapps.list is edited.
 * The functions that check and build the entry, or parse the list and decide on it, work on text
 * alone; register_link_handler reads the old files, passes their text through and writes only on a
 * change. A missing file is read as an absent value, while other read failures end the
 * registration before that file is replaced. Parsed lines are views into the list's text, so an
 * edit is spliced in by offset.
 */
#include "platform/deep_link_registration.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <system_error>
#include <vector>

#include "base/file_read.h"
#include "base/utf8.h"
#include "platform/atomic_file.h"
#include "platform/known_folders.h"

namespace zarvi::platform {

namespace {

namespace fs = std::filesystem;

// Group names stand without brackets, as the parse loop cuts them out of a header line.
constexpr std::string_view kDefaultGroup = "Default Applications";
constexpr std::string_view kAddedGroup = "Added Associations";
// Desktop entries and mimeapps.list are a few KiB; one far larger is not something to rewrite.
constexpr std::uintmax_t kMaxSmallFileSize = 1024 * 1024;

// Carriage return counts as blank, so a list with CRLF line ends parses like one without.
std::string_view trim(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

// Letters are compared by ASCII range, so the locale has no say. Refusing ';', '=' and line feeds
// matters because the scheme goes unescaped into the MimeType line and becomes part of a
// mimeapps.list key.
bool is_scheme(std::string_view scheme) {
  const auto alpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  if (scheme.empty() || !alpha(scheme.front())) return false;
  for (char c : scheme) {
    if (!alpha(c) && !digit(c) && c != '+' && c != '-' && c != '.') return false;
  }
  return true;
}

// Without '/' the id stays a plain file name when joined to the applications folder, and without
// ';' it stays one entry in a mimeapps.list value. The bare suffix ".desktop" is refused.
bool is_desktop_id(std::string_view id) {
  if (!id.ends_with(".desktop") || id.size() == std::string_view(".desktop").size()) return false;
  for (char c : id) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '-' || c == '_' || c == '.';
    if (!ok) return false;
  }
  return true;
}

// A line of the file, without its line feed.
struct Line {
  // Must stay a view into the parsed text: choose_default_handler works out the line's offset from
  // its data pointer.
  std::string_view text;
  std::size_t end;  // offset just past the line feed (or the end of the file)
};

// "a\nb" gives "a" with end 2 and "b" with end 3. A final line feed adds no empty line after it,
// and empty text gives no lines.
std::vector<Line> split_lines(std::string_view text) {
  std::vector<Line> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t feed = text.find('\n', start);
    const std::size_t stop = feed == std::string_view::npos ? text.size() : feed;
    const std::size_t end = feed == std::string_view::npos ? text.size() : feed + 1;
    lines.push_back({text.substr(start, stop - start), end});
    start = end;
  }
  return lines;
}

// "a.desktop;b.desktop;" gives "a.desktop", and a value without a semicolon is taken whole.
// ";b.desktop" gives an empty entry, which the caller treats as no choice.
std::string_view first_entry(std::string_view value) {
  const std::size_t semicolon = value.find(';');
  return trim(value.substr(0, semicolon));
}

// Nothing there is no file yet. A FIFO or a device there is refused at once: the registration
// runs at start, which must not wait on it.
Result<std::optional<std::string>> read_small_file(const fs::path& path, std::uintmax_t limit) {
  auto text = base::read_whole_file(path.native(), {.limit = limit});
  if (text) return std::optional<std::string>(std::move(*text));
  const base::FileReadError& error = text.error();
  switch (error.kind) {
    case base::FileReadError::Kind::Open:
      // Only ENOENT means absent. Were a permission error read the same way, the caller would take
      // the file for empty and replace what it holds.
      if (error.error == ENOENT) return std::optional<std::string>();
      return fail("could not read " + path.string() + ": " + std::strerror(error.error));
    case base::FileReadError::Kind::Examine:
      return fail("could not inspect " + path.string() + ": " + std::strerror(error.error));
    case base::FileReadError::Kind::Directory:
      return fail(path.string() + " is not a file");
    case base::FileReadError::Kind::NotRegular:
      return fail(base::not_regular_file_text(path.string()));
    case base::FileReadError::Kind::TooLarge:
      return fail(path.string() + " is too large");
    case base::FileReadError::Kind::Read:
      break;
  }
  return fail("could not read " + path.string());
}

Result<void> create_folders(const fs::path& folder) {
  std::error_code error;
  // A folder that already exists is no error here.
  fs::create_directories(folder, error);
  if (error) return fail("could not create " + folder.string() + ": " + error.message());
  return {};
}

// Where an update of `path` has to go: the file a link points to, or the path itself.
Result<fs::path> update_target(const fs::path& path) {
  std::error_code error;
  // If the status cannot be read, the path is returned unchanged, and the read that follows
  // reports the trouble.
  if (!fs::is_symlink(fs::symlink_status(path, error))) return path;
  // Resolving is needed because replace_file_atomically would replace the link itself. canonical
  // requires an existing target, so a dangling link ends in the error below.
  fs::path target = fs::canonical(path, error);
  if (error) return fail(path.string() + " is a link that cannot be followed: " + error.message());
  return target;
}

}  // namespace

std::string link_handler_desktop_id(std::string_view identifier) {
  return std::string(identifier) + "-handler.desktop";
}

Result<std::string> desktop_exec_argument(std::string_view argument) {
  if (!base::is_valid_utf8(argument)) return fail("the program path is not valid UTF-8");
  std::string quoted = "\"";
  for (char c : argument) {
    switch (c) {
      // The quoting rule's backslash, then the string rule's doubling of every backslash.
      case '"': quoted += "\\\\\""; break;
      case '`': quoted += "\\\\`"; break;
      case '$': quoted += "\\\\$"; break;
      // One backslash becomes four in the file: quoting makes it two, and the string rule doubles
      // each of those.
      case '\\': quoted += "\\\\\\\\"; break;
      // A single '%' would start a field code such as the %u that follows the argument.
      case '%': quoted += "%%"; break;
      // Writes a backslash and the letter n; a real line feed would end the Exec line.
      case '\n': quoted += "\\n"; break;
      case '\t': quoted += "\\t"; break;
      case '\r': quoted += "\\r"; break;
      default:
        // The cast keeps bytes of multi-byte UTF-8 characters, negative where char is signed, from
        // passing for control characters.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
          return fail("the program path holds a control character");
        }
        quoted.push_back(c);
    }
  }
  quoted.push_back('"');
  return quoted;
}

Result<std::string> link_handler_desktop_entry(const LinkHandlerEntry& entry) {
  if (!is_scheme(entry.scheme)) return fail("not a URI scheme: " + entry.scheme);
  if (!entry.executable.is_absolute()) return fail("the program path is not absolute");
  // The explicit length 3 keeps the NUL in the searched set. A line break in the name would let it
  // add lines of its own to the entry.
  if (!base::is_valid_utf8(entry.name) ||
      entry.name.find_first_of(std::string_view("\n\r\0", 3)) != std::string::npos) {
    return fail("the handler name cannot stand in a desktop entry");
  }
  const std::string exec = ZARVI_TRY(desktop_exec_argument(entry.executable.native()));
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=" + entry.name + "\n"
         "Exec=" + exec + " %u\n"
         "Terminal=false\n"
         "NoDisplay=true\n"
         "MimeType=x-scheme-handler/" + entry.scheme + ";\n";
}

// One pass collects the first usable value of each group and the places where a key could go; the
// decision and the edit come after it, as a later line may still hold a choice.
MimeappsUpdate choose_default_handler(std::string_view text, std::string_view mime_type,
                                      std::string_view desktop_id) {
  const std::vector<Line> lines = split_lines(text);
  std::optional<std::string_view> default_value;
  std::optional<std::string_view> added_value;
  std::optional<std::size_t> empty_default_line;  // a key with no value: filled in place
  std::optional<std::size_t> default_group_end;   // offset after the first group's last entry

  std::string_view group;
  bool in_first_default_group = false;
  bool seen_default_group = false;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string_view line = trim(lines[i].text);
    // Skipped lines do not move default_group_end, so a new key lands right after the group's last
    // entry, ahead of trailing blank lines.
    if (line.empty() || line.starts_with('#')) continue;
    if (line.starts_with('[')) {
      const std::size_t close = line.find(']');
      // For "[Default Applications]" the bracket closes at 21, so 20 characters are taken from
      // offset 1.
      group = close == std::string_view::npos ? line.substr(1) : line.substr(1, close - 1);
      // Must be worked out before seen_default_group is set below. Values in a repeated group
      // still count, but a new key is added to the first one.
      in_first_default_group = group == kDefaultGroup && !seen_default_group;
      if (group == kDefaultGroup) seen_default_group = true;
      // Counting the header itself gives a group without entries an insertion point just below it.
      if (in_first_default_group) default_group_end = lines[i].end;
      continue;
    }
    if (in_first_default_group) default_group_end = lines[i].end;
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos || trim(line.substr(0, equals)) != mime_type) continue;
    const std::string_view value = trim(line.substr(equals + 1));
    if (group == kDefaultGroup) {
      if (!first_entry(value).empty()) {
        if (!default_value) default_value = value;
      } else if (!empty_default_line) {
        empty_default_line = i;
      }
    } else if (group == kAddedGroup && !first_entry(value).empty() && !added_value) {
      added_value = value;
    }
  }

  // A value under the default group wins over an added association, whichever comes first in the
  // file.
  if (const auto chosen = default_value ? default_value : added_value) {
    const HandlerChoice choice = first_entry(*chosen) == desktop_id ? HandlerChoice::AlreadyOurs
                                                                   : HandlerChoice::KeptUsersChoice;
    return {choice, {}};
  }

  const std::string entry = std::string(mime_type) + "=" + std::string(desktop_id) + ";";
  std::string updated;
  if (empty_default_line) {
    const Line& line = lines[*empty_default_line];
    // With "m=" on the line after "[Default Applications]", start is 23: those two characters are
    // swapped for the entry, and the line feed behind them stays.
    const std::size_t start = static_cast<std::size_t>(line.text.data() - text.data());
    updated.append(text.substr(0, start)).append(entry).append(text.substr(start + line.text.size()));
  } else if (default_group_end) {
    const std::size_t at = *default_group_end;
    updated.append(text.substr(0, at));
    // The group's last entry may end the file without a line feed; the new key would otherwise be
    // glued to it.
    if (!updated.empty() && updated.back() != '\n') updated.push_back('\n');
    updated.append(entry).append("\n").append(text.substr(at));
  } else {
    updated.append(text);
    if (!updated.empty() && updated.back() != '\n') updated.push_back('\n');
    // Leaves a blank line before the new group, but none at the top of an empty file.
    if (!updated.empty()) updated.push_back('\n');
    updated.append("[").append(kDefaultGroup).append("]\n").append(entry).append("\n");
  }
  return {HandlerChoice::SetToOurs, std::move(updated)};
}

Result<LinkHandlerRegistration> register_link_handler(const LinkHandlerEntry& entry,
                                                      const EnvironmentLookup& env) {
  if (!is_desktop_id(entry.desktop_id)) return fail("not a desktop entry id: " + entry.desktop_id);
  // The entry is checked and built before any file is touched.
  const std::string entry_text = ZARVI_TRY(link_handler_desktop_entry(entry));
  const fs::path applications = ZARVI_TRY(data_home(env)) / "applications";
  const fs::path config = ZARVI_TRY(config_home(env));

  LinkHandlerRegistration done{
      .entry = EntryChange::Unchanged,
      .handler = HandlerChoice::AlreadyOurs,
      .entry_path = applications / entry.desktop_id,
      .mimeapps_path = config / "mimeapps.list",
  };

  const std::optional<std::string> old_entry =
      ZARVI_TRY(read_small_file(done.entry_path, kMaxSmallFileSize));
  // An absent old entry compares unequal to any text, so a missing file is written too.
  if (old_entry != entry_text) {
    ZARVI_TRY(create_folders(applications));
    if (auto written = replace_file_atomically(done.entry_path, entry_text, 0644); !written) {
      return fail("could not write " + done.entry_path.string() + ": " + written.error());
    }
    done.entry = EntryChange::Written;
  }

  // By now the desktop entry is in place, so the list is not made to name a missing one. If a step
  // from here on fails, the entry stays, and the next run finds it unchanged.
  const fs::path mimeapps = ZARVI_TRY(update_target(done.mimeapps_path));
  const std::optional<std::string> old_mimeapps =
      ZARVI_TRY(read_small_file(mimeapps, kMaxSmallFileSize));
  // The temporary from value_or lives until the call returns, which is enough: the update owns its
  // text.
  MimeappsUpdate update = choose_default_handler(old_mimeapps.value_or(""),
                                                 "x-scheme-handler/" + entry.scheme, entry.desktop_id);
  done.handler = update.choice;
  // For the other choices update.text is empty, and writing it would wipe the list.
  if (update.choice == HandlerChoice::SetToOurs) {
    ZARVI_TRY(create_folders(mimeapps.parent_path()));
    if (auto written = replace_file_atomically(mimeapps, update.text, 0644); !written) {
      return fail("could not write " + mimeapps.string() + ": " + written.error());
    }
  }
  return done;
}

}  // namespace zarvi::platform
