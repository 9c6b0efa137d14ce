// A domain name as its labels. Names travel between the API and the records as dotted text
// ("zarvi-ab12._zarvi._tcp.local."); a dot or backslash inside a label is written "\." or "\\", so
// instance names of other devices that hold dots stay one label. Comparison ignores ASCII case, as
// DNS does.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace zarvi::nearby::mdns {

inline constexpr std::size_t kMaxLabelLength = 63;
inline constexpr std::size_t kMaxNameLength = 255;  // on the wire, length bytes and final zero included

class DnsName {
 public:
  DnsName() = default;  // the root

  // Dotted text with an optional final dot; every label 1 to 63 bytes, the whole name at most 255
  // bytes on the wire.
  [[nodiscard]] static Result<DnsName> from_text(std::string_view text);
  // Labels already checked against the limits (the message reader checks them as it reads).
  [[nodiscard]] static DnsName from_labels(std::vector<std::string> labels);

  [[nodiscard]] const std::vector<std::string>& labels() const noexcept { return labels_; }
  // Dotted, escaped, with the final dot ("." for the root).
  [[nodiscard]] std::string text() const;
  // text() in ASCII lower case: the key under which equal names meet.
  [[nodiscard]] std::string key() const;
  [[nodiscard]] std::size_t wire_length() const noexcept;
  // This name with `label` in front.
  [[nodiscard]] DnsName prepend(std::string label) const;

  friend bool operator==(const DnsName& a, const DnsName& b) noexcept;

 private:
  std::vector<std::string> labels_;
};

}  // namespace zarvi::nearby::mdns
