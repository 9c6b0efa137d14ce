/*
 * Translates a render request into command-line arguments, parses them with cli_parse_args and
 * returns the resulting run request. job_arguments picks the target and checks what the argument
 * list itself could not express unambiguously; run_request then checks what the parser made of it.
 * The first problem found stops the work, and its text becomes the error.
 */
#include "automation/render/job_request.h"

#include <optional>
#include <variant>

#include "automation/cli_args.h"
#include "automation/render/reply.h"
#include "base/utf8.h"

namespace zarvi::automation::render {

namespace {

// Plain range checks keep the answer independent of the locale and give false for bytes outside
// ASCII.
bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

// The trimmed field, or nothing when it is absent or only white space.
std::optional<std::string_view> usable(const std::optional<std::string>& field) {
  // The returned view points into the request's own string, so the request must outlive it.
  if (!field) return std::nullopt;
  const std::string_view trimmed = base::trim_unicode_white_space(*field);
  if (trimmed.empty()) return std::nullopt;
  return trimmed;
}

std::string target_of(const RenderRequest& request, std::string_view tool_id) {
  std::string target(tool_id);
  if (auto query = usable(request.query)) {
    std::string_view rest = *query;
    rest.remove_prefix(std::min(rest.find_first_not_of('?'), rest.size()));
    target += '?';
    target += rest;
  }
  return target;
}

}  // namespace

bool is_usable_param_name(std::string_view key) {
  // A first character of "-" is refused here, and "=" is refused everywhere, so in "--key=value"
  // the first "=" is where the key ends.
  if (key.empty() || !(is_ascii_letter(key.front()) || key.front() == '_')) return false;
  for (char c : key) {
    if (!(is_ascii_letter(c) || is_ascii_digit(c) || c == '_' || c == '.' || c == '-')) return false;
  }
  return true;
}

Result<std::vector<std::string>> job_arguments(const RenderRequest& request) {
  std::string target;
  // toolUrl wins when both are given; toolId and query are then ignored.
  if (auto tool_url = usable(request.tool_url)) {
    target = *tool_url;
  } else if (auto tool_id = usable(request.tool_id)) {
    target = target_of(request, *tool_id);
  } else {
    return fail("a render job needs toolUrl, or toolId with an optional query");
  }

  std::vector<std::string> args{"run", std::move(target)};
  if (request.params) {
    for (const auto& [key, value] : *request.params) {
      if (!is_usable_param_name(key)) {
        return fail("\"" + excerpt(key) + "\" is not a usable parameter name");
      }
      // Each pair is a single list element, so a value with spaces or "=" needs no quoting:
      // "--title=a b=c" stays one argument.
      args.push_back("--" + key + "=" + value);
    }
  }
  if (auto format = usable(request.format)) args.push_back("--format=" + std::string(*format));
  if (auto out_path = usable(request.out_path)) {
    if (*out_path == "-") {
      return fail("a render job cannot write to stdout; leave outPath out to get the bytes back");
    }
    args.push_back("--output=" + std::string(*out_path));
  }
  return args;
}

Result<RunRequest> run_request(const RenderRequest& request) {
  const std::vector<std::string> args = ZARVI_TRY(job_arguments(request));
  LaunchMode mode = cli_parse_args(args);
  if (auto* usage = std::get_if<mode::UsageError>(&mode)) return fail(std::move(usage->message));
  auto* run = std::get_if<mode::Run>(&mode);
  if (run == nullptr) return fail("that job does not name a tool to render");
  // Looks at the parsed result because a parameter named "output" also becomes "--output=" and
  // does not pass through the outPath check in job_arguments.
  if (run->request.to_stdout) return fail("a render job cannot write to stdout");
  // The file would be named by the text before the NUL while the reply named the whole text.
  if (run->request.output && run->request.output->find('\0') != std::string::npos) {
    return fail("the output path holds a NUL character");
  }
  return std::move(run->request);
}

}  // namespace zarvi::automation::render
