// Turns an accepted render request into a tool job: an argument list that goes through the same
// command-line grammar as the process's own arguments, so a render job and a command-line job
// mean the same thing.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "automation/launch_mode.h"
#include "automation/render/request.h"
#include "base/result.h"

namespace zarvi::automation::render {

// "run", the target, one "--key=value" per parameter (keys in byte order), then "--format=" and
// "--output=" from the request's own fields. The error is the text of the error reply.
[[nodiscard]] Result<std::vector<std::string>> job_arguments(const RenderRequest& request);

// The run request of a render request, or the text of its error reply.
[[nodiscard]] Result<RunRequest> run_request(const RenderRequest& request);

// A parameter name that cannot be mistaken for anything else on a command line: an ASCII letter
// or "_", then ASCII letters, digits, "_", "." and "-".
[[nodiscard]] bool is_usable_param_name(std::string_view key);

}  // namespace zarvi::automation::render
