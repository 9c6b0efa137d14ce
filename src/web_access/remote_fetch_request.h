// RemoteFetchRequest: the one argument `request` of `remote_fetch`, read from the call's JSON by
// the argument reader (object or array form, the reader's own error texts).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/json_args.h"
#include "base/json_read.h"
#include "base/result.h"

namespace zarvi::web_access {

struct RemoteFetchRequest {
  std::string method;
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;
  std::optional<std::vector<std::uint8_t>> body;
  std::optional<std::uint64_t> timeout_ms;

  friend bool operator==(const RemoteFetchRequest&, const RemoteFetchRequest&) = default;
};

inline auto json_record(std::type_identity<RemoteFetchRequest>) {
  using base::WhenAbsent;
  return base::record("RemoteFetchRequest",                                          //
                      base::field("method", &RemoteFetchRequest::method),              //
                      base::field("url", &RemoteFetchRequest::url),                    //
                      base::field("headers", &RemoteFetchRequest::headers, WhenAbsent::UseDefault),
                      base::field("body", &RemoteFetchRequest::body),                  //
                      base::field("timeoutMs", &RemoteFetchRequest::timeout_ms));
}

// Reads the argument `request` of the call, with the argument-error texts the page sees.
[[nodiscard]] Result<RemoteFetchRequest> read_remote_fetch_request(const base::Args& args);

}  // namespace zarvi::web_access
