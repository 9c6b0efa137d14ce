// Fuzzes the command-line grammar: the input is an argument list with NUL between arguments (an
// argument cannot hold NUL), and, whole, a tool reference for the link reader.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "automation/cli_args.h"
#include "base/percent_encoding.h"
#include "fuzz_check.h"

namespace {

using namespace zarvi::automation;

std::vector<std::string> split_args(std::string_view input) {
  std::vector<std::string> args;
  std::size_t start = 0;
  while (start <= input.size()) {
    std::size_t end = input.find('\0', start);
    if (end == std::string_view::npos) end = input.size();
    args.emplace_back(input.substr(start, end - start));
    start = end + 1;
  }
  return args;
}

void check_link(std::string_view reference) {
  const ToolLink link = cli_parse_tool_link(reference);
  ZARVI_FUZZ_CHECK(link.tool_id.empty() || (link.tool_id.front() != '/' && link.tool_id.back() != '/'));
  ZARVI_FUZZ_CHECK(link.tool_id.find('?') == std::string::npos);
  ZARVI_FUZZ_CHECK(link.tool_id.size() + link.query.size() <= reference.size());
}

void check_mode(const LaunchMode& launch) {
  if (const auto* run = std::get_if<mode::Run>(&launch)) {
    const RunRequest& request = run->request;
    ZARVI_FUZZ_CHECK(!request.tool_id.empty());
    ZARVI_FUZZ_CHECK(request.to_stdout == (request.output && *request.output == "-"));
    // Every job asks its page for the export, as the last parameter unless the link set it.
    ZARVI_FUZZ_CHECK(request.query.find("export=1") != std::string::npos);
  } else if (const auto* error = std::get_if<mode::UsageError>(&launch)) {
    ZARVI_FUZZ_CHECK(!error->message.empty());
  } else if (const auto* root = std::get_if<mode::ExportRoot>(&launch)) {
    ZARVI_FUZZ_CHECK(!root->folder.empty());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::vector<std::string> args = split_args(input);
  check_mode(cli_parse_args(args));
  check_link(input);
  for (const std::string& arg : args) {
    check_link(arg);
    (void)is_forwarded_subcommand(arg);
    const std::string encoded = zarvi::base::percent_encode(arg);
    ZARVI_FUZZ_CHECK(encoded.size() >= arg.size());
    ZARVI_FUZZ_CHECK(zarvi::base::percent_decode(encoded) == arg);
  }
  return 0;
}
