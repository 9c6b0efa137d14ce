/*
 * Reads the command line by its first argument, which alone decides the mode; the order of the
 * tests in cli_parse_args is therefore part of the grammar. A tool reference goes to parse_run,
 * which splits it with cli_parse_tool_link and collects the link's query and then the flags in one
 * ParameterList, so flags win over the link. The rendered list becomes the query of the
 * RunRequest, while the output path travels beside it.
 */
#include "automation/cli_args.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/percent_encoding.h"

namespace zarvi::automation {

namespace {

// These words win over tool ids: `trace` is forwarded, and a tool of that id needs `run trace` or
// a link. The array size must match the list, since a missing entry would be an empty view and
// match an empty argument.
constexpr std::array<std::string_view, 38> kForwardedSubcommands = {
    "mix",      "ocr",      "tui",      "list",     "diff",      "pack",      "look",
    "start",    "files",    "batch",    "smoke",    "speak",     "matte",     "depth",
    "icons",    "trace",    "system",   "schema",   "assets",    "models",    "reword",
    "sample",   "compile",  "inspect",  "measure",  "package",   "prepare",   "upscale",
    "rebrand",  "describe", "optimize", "validate", "learning",  "preflight", "detect-ai",
    "completion", "transcribe", "install-browser",
};

constexpr std::string_view kExportRootNeedsDirectory = "`--export-root` needs a directory";
constexpr std::string_view kRunNeedsToolId = "`run` needs a tool id, e.g. `run qr-code --url=\u2026`";

// Keys in the order of their first appearance; a repeated key replaces the value in place. The
// index of keys keeps a long list (a render request may carry tens of thousands) linear to build.
class ParameterList {
 public:
  // Inserting a=1, b=2, a=3 renders as "a=3&b=2". try_emplace copies the key, so it can still be
  // moved into entries_, and the size it stores is the index the new entry is about to get.
  void insert(std::string key, std::string value) {
    const auto [found, added] = positions_.try_emplace(key, entries_.size());
    if (added) {
      entries_.emplace_back(std::move(key), std::move(value));
    } else {
      entries_[found->second].second = std::move(value);
    }
  }

  // Nothing is encoded here, so values must come in ready for a query: link pieces stay as pasted
  // and flag values are percent-encoded before insertion.
  std::string render() const {
    std::string query;
    for (const auto& [key, value] : entries_) {
      if (!query.empty()) query += '&';
      query += key;
      query += '=';
      query += value;
    }
    return query;
  }

 private:
  std::vector<std::pair<std::string, std::string>> entries_;
  // The places stay valid because entries are only appended or overwritten, never removed or
  // reordered.
  std::unordered_map<std::string, std::size_t> positions_;  // key -> its place in entries_
};

bool starts_with_dash(std::string_view arg) { return !arg.empty() && arg.front() == '-'; }

// Files and directories both count. A failing stat, such as on a dangling symbolic link, counts as
// no path.
bool names_existing_path(const std::string& arg) {
  struct stat info {};
  return ::stat(arg.c_str(), &info) == 0;
}

// Splits at "&" and then at the first "=", without decoding: "a&&b=1=2" gives a with an empty
// value and b with "1=2".
void insert_link_query(ParameterList& params, std::string_view query) {
  while (!query.empty()) {
    auto amp = query.find('&');
    std::string_view piece = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view{} : query.substr(amp + 1);
    if (piece.empty()) continue;
    auto eq = piece.find('=');
    if (eq == std::string_view::npos) {
      params.insert(std::string(piece), "");
    } else {
      params.insert(std::string(piece.substr(0, eq)), std::string(piece.substr(eq + 1)));
    }
  }
}

// Value-taking keys that may take a lone "-": `-o -` selects standard output, as the usage text
// advertises.
bool is_output_key(std::string_view key) { return key == "o" || key == "output"; }

LaunchMode parse_run(std::string_view reference, std::span<const std::string> flags) {
  ToolLink link = cli_parse_tool_link(reference);
  if (link.tool_id.empty()) {
    return mode::UsageError{"could not read a tool id from \"" + std::string(reference) + "\""};
  }

  ParameterList params;
  insert_link_query(params, link.query);

  std::optional<std::string> output;
  std::optional<std::string> format;
  for (std::size_t i = 0; i < flags.size(); ++i) {
    const std::string& arg = flags[i];
    // A word that no flag before it has taken as its value is skipped without an error.
    if (!starts_with_dash(arg)) continue;

    std::string_view rest = arg;
    // One dash or several mean the same. For an argument of dashes alone the search gives npos,
    // which min cuts to the length, so the prefix never exceeds the view.
    rest.remove_prefix(std::min(rest.find_first_not_of('-'), rest.size()));

    std::string key;
    std::string value;
    if (auto eq = rest.find('='); eq != std::string_view::npos) {
      key = rest.substr(0, eq);
      value = rest.substr(eq + 1);
    } else {
      key = rest;
      bool has_next = i + 1 < flags.size();
      const std::string* next = has_next ? &flags[i + 1] : nullptr;
      // `--width 300` takes the next word and steps over it, while in `--width --dpi=96` width
      // becomes "1". A value that starts with a dash needs the equals form, as in `--x=-5`.
      if (next && (!starts_with_dash(*next) || (is_output_key(key) && *next == "-"))) {
        value = *next;
        ++i;
      } else if (is_output_key(key)) {
        // A flag's usual "1" would become a file named "1" beside the user's files.
        return mode::UsageError{"`" + arg + "` needs a value"};
      } else {
        value = "1";
      }
    }

    if (is_output_key(key)) {
      output = std::move(value);
    } else if (key == "f" || key == "e" || key == "format" || key == "export") {
      format = std::move(value);
    } else {
      params.insert(std::move(key), base::percent_encode(value));
    }
  }

  // Inserted after the flags, so these two replace what a link carried: "qr?format=png" with `-f
  // svg` gives "format=svg&export=1". A flag named export sets the format, not this parameter.
  if (format) params.insert("format", base::percent_encode(*format));
  params.insert("export", "1");

  // Must be worked out before `output` is moved into the request below.
  bool to_stdout = output && *output == "-";
  return mode::Run{RunRequest{
      .tool_id = std::move(link.tool_id),
      .query = params.render(),
      .output = std::move(output),
      .to_stdout = to_stdout,
  }};
}

}  // namespace

bool is_forwarded_subcommand(std::string_view arg) {
  return std::find(kForwardedSubcommands.begin(), kForwardedSubcommands.end(), arg) !=
         kForwardedSubcommands.end();
}


// For "/#/tool/qr-code/?width=5" the id is "qr-code" and the query "width=5"; a bare id passes
// through whole. The offsets 6 and 3 are the lengths of the two markers.
ToolLink cli_parse_tool_link(std::string_view reference) {
  std::string_view rest = reference;
  if (auto at = rest.find("/tool/"); at != std::string_view::npos) {
    rest = rest.substr(at + 6);
  } else if (auto at_short = rest.find("/t/"); at_short != std::string_view::npos) {
    rest = rest.substr(at_short + 3);
  }

  std::string_view id_part = rest;
  std::string_view query;
  if (auto q = rest.find('?'); q != std::string_view::npos) {
    id_part = rest.substr(0, q);
    query = rest.substr(q + 1);
  }

  auto first = id_part.find_first_not_of('/');
  // An empty or slashes-only id comes back empty, and parse_run turns that into a usage error.
  if (first == std::string_view::npos) return ToolLink{"", std::string(query)};
  auto last = id_part.find_last_not_of('/');
  return ToolLink{std::string(id_part.substr(first, last - first + 1)), std::string(query)};
}

LaunchMode cli_parse_args(std::span<const std::string> args) {
  if (args.empty()) return mode::Gui{};

  const std::string& first = args[0];
  if (first == "-h" || first == "help" || first == "--help") return mode::Help{};
  if (first == "-V" || first == "--version") return mode::Version{};
  if (first == "--render-server") return mode::RenderServer{};
  if (first == "--search-provider") return mode::SearchProvider{};

  if (first == "--export-root") {
    if (args.size() < 2 || args[1].empty() || starts_with_dash(args[1])) {
      return mode::UsageError{std::string(kExportRootNeedsDirectory)};
    }
    return mode::ExportRoot{args[1]};
  }
  // Unlike the two-argument form, this one accepts a folder that starts with a dash.
  if (first.starts_with("--export-root=")) {
    std::string folder = first.substr(first.find('=') + 1);
    if (folder.empty()) return mode::UsageError{std::string(kExportRootNeedsDirectory)};
    return mode::ExportRoot{std::move(folder)};
  }

  if (is_forwarded_subcommand(first)) {
    return mode::Forward{std::vector<std::string>(args.begin(), args.end())};
  }

  if (first == "run") {
    if (args.size() < 2 || starts_with_dash(args[1])) {
      return mode::UsageError{std::string(kRunNeedsToolId)};
    }
    return parse_run(args[1], args.subspan(2));
  }

  // Tested after the subcommands and `run`, so a file named "list" does not change what `list`
  // does. A file named like a tool does make the bare id open the GUI; `run` avoids that. An empty
  // argument falls through to a usage error.
  if (!first.empty() &&
      (starts_with_dash(first) || first.starts_with("zarvi://") || names_existing_path(first))) {
    return mode::Gui{};
  }
  return parse_run(first, args.subspan(1));
}

}  // namespace zarvi::automation
