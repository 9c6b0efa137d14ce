// A response body kept in memory up to a byte limit, fed by HttpClient::send's handlers. A body
// that is announced, or grows, past the limit ends the transfer and is marked too large.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/http/http_client.h"

namespace zarvi::platform::http {

class BoundedBody {
 public:
  explicit BoundedBody(std::uint64_t limit) : limit_(limit) {}

  // Read, with room made for an announced length; Drop when that length is over the limit.
  [[nodiscard]] BodyDecision on_head(const ResponseHead& head);
  [[nodiscard]] ChunkDecision on_chunk(std::string_view chunk);

  [[nodiscard]] bool too_large() const noexcept { return too_large_; }
  [[nodiscard]] std::string take() && { return std::move(body_); }

 private:
  std::uint64_t limit_;
  std::string body_;
  bool too_large_ = false;
};

}  // namespace zarvi::platform::http
