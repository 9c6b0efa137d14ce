#include "platform/http/bounded_body.h"

namespace zarvi::platform::http {

BodyDecision BoundedBody::on_head(const ResponseHead& head) {
  if (head.content_length) {
    // Checked before the first body byte: an announced oversized body costs no transfer.
    if (*head.content_length > limit_) {
      too_large_ = true;
      return BodyDecision::Drop;
    }
    body_.reserve(*head.content_length);
  }
  return BodyDecision::Read;
}

ChunkDecision BoundedBody::on_chunk(std::string_view chunk) {
  // body_ never holds more than limit_, so the subtraction cannot wrap.
  if (chunk.size() > limit_ - body_.size()) {
    too_large_ = true;
    return ChunkDecision::Stop;
  }
  body_.append(chunk);
  return ChunkDecision::More;
}

}  // namespace zarvi::platform::http
