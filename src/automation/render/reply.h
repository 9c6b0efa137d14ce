// What the render server answers: one `RenderReply` per connection in one of four forms, written
// as compact JSON with its keys in ascending byte order.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zarvi::automation::render {

// If a reply ever cannot be encoded, the client still gets a well-formed error. The one text in
// which `ok` comes before `error`.
inline constexpr std::string_view kReplyEncodeFailure =
    R"({"ok":false,"error":"could not encode the reply"})";

// A reply: a map from key to value, ordered by key (nlohmann::json keeps object keys sorted).
struct RenderReply {
  nlohmann::json fields = nlohmann::json::object();

  // {"error":…,"ok":false}
  [[nodiscard]] static RenderReply error(std::string message);
  // {"ok":true,"pid":…,"pong":true,"version":…}
  [[nodiscard]] static RenderReply ping(std::uint32_t pid, std::string version);
  // {"ok":true,"path":…,"size":…}: the export went to the request's outPath.
  [[nodiscard]] static RenderReply written(std::string path, std::uint64_t size);
  // {"bytes":base64,"filename":…|null,"ok":true,"size":…}: the export comes back in the reply.
  [[nodiscard]] static RenderReply bytes(std::string_view data, std::optional<std::string> filename);
};

// Compact JSON, keys in ascending byte order; kReplyEncodeFailure if encoding fails.
[[nodiscard]] std::string reply_json(const RenderReply& reply) noexcept;

// The text of the error form with `message`.
[[nodiscard]] std::string error_reply(std::string message);

// Client bytes quoted in an error reply: the text itself up to kExcerptLimit bytes, else its
// start, cut at a character boundary, and "…". A reply never echoes a request at length.
inline constexpr std::size_t kExcerptLimit = 64;
[[nodiscard]] std::string excerpt(std::string_view text);

}  // namespace zarvi::automation::render
