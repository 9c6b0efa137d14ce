/*
 * Walks the text line by line and lets each line that parses as the wanted assignment overwrite
 * the earlier result. A line is parsed by consuming fixed pieces from its front, unquoting the
 * value into a new string and resolving that against the home folder or the root. Lines that do
 * not fit, shell comments among them, yield nothing.
 */
#include "platform/xdg_user_dirs.h"

#include <string>

namespace zarvi::platform {

namespace {

std::string_view skip_blanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  return text;
}

// Advances `text` only on a match, so a chain of calls stops at the first missing piece.
bool consume(std::string_view& text, std::string_view prefix) {
  if (!text.starts_with(prefix)) return false;
  text.remove_prefix(prefix.size());
  return true;
}

// The body of a double-quoted shell word up to its closing quote, with the backslash escapes that
// the shell honours inside double quotes removed. Nothing when the quote is never closed.
std::optional<std::string> unquote(std::string_view text) {
  std::string value;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '"') return value;
    if (c == '\\' && i + 1 < text.size()) {
      const char next = text[i + 1];
      if (next == '"' || next == '\\' || next == '$' || next == '`') {
        value.push_back(next);
        // Skips the escaped character, so that an escaped quote does not end the value; a
        // backslash before other characters stays in it.
        ++i;
        continue;
      }
    }
    value.push_back(c);
  }
  return std::nullopt;
}

std::optional<std::filesystem::path> parse_assignment(
    std::string_view line, std::string_view name,
    const std::optional<std::filesystem::path>& home) {
  line = skip_blanks(line);
  // The pieces must adjoin: with the name DOWNLOAD, XDG_DOWNLOADS_DIR fails because "S_DIR" does
  // not start with "_DIR".
  if (!consume(line, "XDG_") || !consume(line, name) || !consume(line, "_DIR")) return std::nullopt;
  line = skip_blanks(line);
  if (!consume(line, "=")) return std::nullopt;
  line = skip_blanks(line);
  if (!consume(line, "\"")) return std::nullopt;
  std::optional<std::string> value = unquote(line);
  if (!value) return std::nullopt;

  std::string_view rest = *value;
  std::filesystem::path folder;
  // The slash in the second test keeps out other variables, such as "$HOMEDIR/x".
  if (rest == "$HOME" || rest.starts_with("$HOME/")) {
    if (!home) return std::nullopt;
    rest.remove_prefix(5);
    folder = *home;
  } else if (rest.starts_with('/')) {
    folder = "/";
  } else {
    return std::nullopt;
  }
  while (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
  while (!rest.empty() && rest.back() == '/') rest.remove_suffix(1);
  // Leading slashes had to go first, because appending an absolute path would replace `folder`:
  // "$HOME/Downloads" arrives here as "Downloads".
  if (!rest.empty()) folder /= std::filesystem::path(std::string(rest));
  return folder;
}

}  // namespace

std::optional<std::filesystem::path> find_xdg_user_dir(
    std::string_view content, std::string_view name,
    const std::optional<std::filesystem::path>& home) {
  std::optional<std::filesystem::path> found;
  while (!content.empty()) {
    const std::size_t end = content.find('\n');
    std::string_view line = content.substr(0, end);
    content = end == std::string_view::npos ? std::string_view{} : content.substr(end + 1);
    if (auto folder = parse_assignment(line, name, home)) found = std::move(folder);
  }
  return found;
}

}  // namespace zarvi::platform
