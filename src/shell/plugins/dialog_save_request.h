// The arguments of the dialog plugin's "save": {title?, defaultPath?, filters?: [{name,
// extensions}]}, read by the argument reader so that a value of the wrong type is answered with
// the reader's message instead of throwing. A filter without a name or extensions gets an empty
// one.
#pragma once

#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "base/json_args.h"
#include "base/json_read.h"
#include "base/result.h"

namespace zarvi::shell::plugins {

struct SaveFilter {
  std::string name;
  std::vector<std::string> extensions;

  friend bool operator==(const SaveFilter&, const SaveFilter&) = default;
};

inline auto json_record(std::type_identity<SaveFilter>) {
  using base::WhenAbsent;
  return base::record("DialogFilter", base::field("name", &SaveFilter::name, WhenAbsent::UseDefault),
                      base::field("extensions", &SaveFilter::extensions, WhenAbsent::UseDefault));
}

struct SaveRequest {
  std::optional<std::string> title;
  std::optional<std::string> default_path;
  std::vector<SaveFilter> filters;
};

// `args` carries the bare command name ("save"), as the other plugins' messages do.
[[nodiscard]] Result<SaveRequest> read_save_request(const base::Args& args);

}  // namespace zarvi::shell::plugins
