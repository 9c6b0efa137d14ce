// What the command line asks of this process: the result of the command-line grammar.
#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace zarvi::automation {

// A tool job: the tool id, the query the tool's page receives and where the export goes.
// Arguments keep their bytes, so every text here is a byte string (UTF-8 when the user typed it).
struct RunRequest {
  std::string tool_id;
  std::string query;
  std::optional<std::string> output;
  bool to_stdout = false;

  bool operator==(const RunRequest&) const = default;
};

namespace mode {
struct Gui {
  bool operator==(const Gui&) const = default;
};
struct SearchProvider {
  bool operator==(const SearchProvider&) const = default;
};
struct RenderServer {
  bool operator==(const RenderServer&) const = default;
};
struct Help {
  bool operator==(const Help&) const = default;
};
struct Version {
  bool operator==(const Version&) const = default;
};
struct UsageError {
  std::string message;
  bool operator==(const UsageError&) const = default;
};
struct Forward {
  std::vector<std::string> args;
  bool operator==(const Forward&) const = default;
};
struct ExportRoot {
  std::string folder;
  bool operator==(const ExportRoot&) const = default;
};
struct Run {
  RunRequest request;
  bool operator==(const Run&) const = default;
};
}  // namespace mode

using LaunchMode = std::variant<mode::Gui, mode::SearchProvider, mode::RenderServer, mode::Help,
                                mode::Version, mode::UsageError, mode::Forward, mode::ExportRoot,
                                mode::Run>;

}  // namespace zarvi::automation
