// The header lines a request hands to libcurl: every value of the map as given, and a removal for
// each header libcurl would otherwise add on its own (Accept, Expect, and a form Content-Type for
// a body) unless the map carries that name itself.
#pragma once

#include <string>
#include <vector>

#include "platform/http/header_map.h"

namespace zarvi::platform::http {

// "name: value" per value; an empty (or blank-only) value in libcurl's "name;" form, since "name:"
// would remove the header instead of sending it empty.
[[nodiscard]] std::vector<std::string> request_header_lines(const HeaderMap& headers);

}  // namespace zarvi::platform::http
