// The name resolution of one remote_fetch hop: the system resolver's addresses for a host name,
// in the resolver's order. One call asks for both families at once (one A and one AAAA query when
// the name goes to DNS) and nothing else.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/ip_address.h"
#include "base/result.h"

namespace zarvi::web_access {

// Blocks until the resolver answers: run it on the blocking pool. The error text is the
// resolver's own, for diagnostics; the page is shown one sentence for every resolver error.
[[nodiscard]] Result<std::vector<base::IpAddress>> remote_fetch_resolve_task(std::string host,
                                                                             std::uint16_t port);

}  // namespace zarvi::web_access
