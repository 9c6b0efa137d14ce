/*
 * Reads the call's argument through the field list in json_record.
 */
#include "web_access/remote_fetch_request.h"

namespace zarvi::web_access {

Result<RemoteFetchRequest> read_remote_fetch_request(const base::Args& args) {
  return args.get<RemoteFetchRequest>("request");
}

}  // namespace zarvi::web_access
