/*
 * Builds each reply as a JSON object and turns it into text. The builders store what they are
 * given unchecked, so a bad string shows up only in reply_json, which then drops the whole reply
 * for the fixed error text.
 */
#include "automation/render/reply.h"

#include "base/base64.h"

namespace zarvi::automation::render {

RenderReply RenderReply::error(std::string message) {
  RenderReply reply;
  reply.fields["ok"] = false;
  reply.fields["error"] = std::move(message);
  return reply;
}

RenderReply RenderReply::ping(std::uint32_t pid, std::string version) {
  RenderReply reply;
  reply.fields["ok"] = true;
  reply.fields["pid"] = pid;
  reply.fields["pong"] = true;
  reply.fields["version"] = std::move(version);
  return reply;
}

RenderReply RenderReply::written(std::string path, std::uint64_t size) {
  RenderReply reply;
  reply.fields["ok"] = true;
  reply.fields["path"] = std::move(path);
  reply.fields["size"] = size;
  return reply;
}

RenderReply RenderReply::bytes(std::string_view data, std::optional<std::string> filename) {
  RenderReply reply;
  reply.fields["ok"] = true;
  // Base64 is plain ASCII, so raw export bytes cannot fail the strict encoding; a filename still
  // can.
  reply.fields["bytes"] = base::base64_encode(data);
  reply.fields["filename"] = filename ? nlohmann::json(std::move(*filename)) : nlohmann::json(nullptr);
  // Counts the raw bytes, not the base64 text: 3 bytes give 4 characters but size 3.
  reply.fields["size"] = static_cast<std::uint64_t>(data.size());
  return reply;
}

std::string reply_json(const RenderReply& reply) noexcept {
  try {
    // Strict: text that is not UTF-8 fails here instead of reaching a client altered.
    return reply.fields.dump(-1, ' ', /*ensure_ascii=*/false, nlohmann::json::error_handler_t::strict);
  } catch (...) {
    return std::string(kReplyEncodeFailure);
  }
}

std::string error_reply(std::string message) {
  return reply_json(RenderReply::error(std::move(message)));
}

std::string excerpt(std::string_view text) {
  if (text.size() <= kExcerptLimit) return std::string(text);
  // text[end] is the first byte left out. If a three-byte character starts at 63, end drops from
  // 64 to 63, and the result is 63 bytes plus 3 for the ellipsis.
  std::size_t end = kExcerptLimit;
  // Back up over continuation bytes so that a multi-byte character is kept whole or left out.
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return std::string(text.substr(0, end)) + "\u2026";
}

}  // namespace zarvi::automation::render
