/*
 * Turns escaped dotted text into raw labels and back, and compares names label by label. Parsing
 * removes the escapes and checks the limits; text() puts the escapes back, so a parsed name
 * survives the round trip. from_labels and prepend check nothing, so there the limits are the
 * caller's to keep.
 */
#include "nearby/mdns/dns_name.h"

#include <utility>

#include "base/ascii.h"

namespace zarvi::nearby::mdns {

Result<DnsName> DnsName::from_text(std::string_view text) {
  std::vector<std::string> labels;
  // Taken before the loop, where the lone dot would close an empty label and fail.
  if (text == ".") return DnsName{};
  std::string label;
  bool ended_with_dot = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    ended_with_dot = false;
    if (c == '\\') {
      if (i + 1 >= text.size()) return fail("name " + std::string(text) + " ends inside an escape");
      // The escaped byte joins the label whatever it is, so "a\.b" is the single label "a.b".
      label.push_back(text[++i]);
    } else if (c == '.') {
      if (label.empty()) return fail("name " + std::string(text) + " has an empty label");
      labels.push_back(std::move(label));
      // A moved-from string may hold anything; the next label must start empty.
      label.clear();
      ended_with_dot = true;
    } else {
      label.push_back(c);
    }
  }
  // Without a final dot the last label is still open: "a.b" and "a.b." give the same name.
  if (!label.empty()) labels.push_back(std::move(label));
  if (labels.empty() && !ended_with_dot) return fail("empty name");
  DnsName name;
  name.labels_ = std::move(labels);
  for (const std::string& l : name.labels_) {
    if (l.size() > kMaxLabelLength) {
      return fail("label " + l + " is longer than 63 bytes");
    }
  }
  if (name.wire_length() > kMaxNameLength) return fail("name " + std::string(text) + " is longer than 255 bytes");
  return name;
}

DnsName DnsName::from_labels(std::vector<std::string> labels) {
  DnsName name;
  name.labels_ = std::move(labels);
  return name;
}

std::string DnsName::text() const {
  if (labels_.empty()) return ".";
  std::string out;
  for (const std::string& label : labels_) {
    for (char c : label) {
      if (c == '.' || c == '\\') out.push_back('\\');
      out.push_back(c);
    }
    out.push_back('.');
  }
  return out;
}

std::string DnsName::key() const {
  // Lowering the escaped text keeps label borders apart: the one label "A.b" gives "a\.b.", the
  // two labels "A" and "b" give "a.b.".
  return base::ascii_lower(text());
}

std::size_t DnsName::wire_length() const noexcept {
  // Starts with the final zero byte, then a length byte per label: "_tcp.local." takes 1 + 5 + 6 =
  // 12.
  std::size_t length = 1;
  for (const std::string& label : labels_) length += 1 + label.size();
  return length;
}

DnsName DnsName::prepend(std::string label) const {
  DnsName name;
  name.labels_.reserve(labels_.size() + 1);
  name.labels_.push_back(std::move(label));
  name.labels_.insert(name.labels_.end(), labels_.begin(), labels_.end());
  return name;
}

bool operator==(const DnsName& a, const DnsName& b) noexcept {
  if (a.labels_.size() != b.labels_.size()) return false;
  for (std::size_t i = 0; i < a.labels_.size(); ++i) {
    if (!base::ascii_iequals(a.labels_[i], b.labels_[i])) return false;
  }
  return true;
}

}  // namespace zarvi::nearby::mdns
