/*
 * Reads the three optional arguments in turn and stops at the first with a wrong type, returning
 * its error; absent filters become an empty list.
 */
#include "shell/plugins/dialog_save_request.h"

namespace zarvi::shell::plugins {

Result<SaveRequest> read_save_request(const base::Args& args) {
  SaveRequest request;
  request.title = ZARVI_TRY(args.get<std::optional<std::string>>("title"));
  request.default_path = ZARVI_TRY(args.get<std::optional<std::string>>("defaultPath"));
  request.filters = ZARVI_TRY(args.get<std::optional<std::vector<SaveFilter>>>("filters")).value_or(std::vector<SaveFilter>{});
  return request;
}

}  // namespace zarvi::shell::plugins
