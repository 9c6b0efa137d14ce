/*
 * Encodes a message into one growing buffer: header, questions, then the three record sections.
 * Names in all of them share a table of suffixes already written, so a later name can end in a
 * pointer to an earlier one. Record lengths are filled in after the data, because compression
 * makes them unknown beforehand. An error abandons the whole packet, so no partial message is
 * returned.
 */
#include "nearby/mdns/dns_message_writer.h"

#include <string>
#include <unordered_map>


namespace zarvi::nearby::mdns {

namespace {

// Offsets above this cannot be reached by a 14-bit compression pointer.
constexpr std::size_t kMaxPointerTarget = 0x3FFF;

// Holds the message from its first byte, so a buffer offset is also a valid pointer target.
class PacketWriter {
 public:
  void u8(std::uint8_t value) { out_.push_back(value); }
  void u16(std::uint16_t value) {
    out_.push_back(static_cast<std::uint8_t>(value >> 8));
    out_.push_back(static_cast<std::uint8_t>(value));
  }
  void u32(std::uint32_t value) {
    u16(static_cast<std::uint16_t>(value >> 16));
    u16(static_cast<std::uint16_t>(value));
  }
  void bytes(std::string_view data) { out_.insert(out_.end(), data.begin(), data.end()); }

  Result<void> name(const DnsName& name) {
    if (name.wire_length() > kMaxNameLength) return fail("name longer than 255 bytes");
    const auto& labels = name.labels();
    for (std::size_t i = 0; i < labels.size(); ++i) {
      // An empty label would be written as a zero byte, which readers take for the end of the
      // name.
      if (labels[i].empty() || labels[i].size() > kMaxLabelLength) return fail("label of bad length");
      std::string suffix = suffix_key(labels, i);
      // Looks for the longest known suffix first. If "a.local" was written at offset 12, "local"
      // is at 14, so "b.local" becomes the label "b" and the pointer 0xC00E, four bytes in all.
      if (auto known = offsets_.find(suffix); known != offsets_.end()) {
        u16(static_cast<std::uint16_t>(0xC000 | known->second));
        // No zero byte follows, as the name pointed at brings its own ending.
        return {};
      }
      // Recorded before the label goes out, so the offset is that of its length byte. The limit
      // also keeps offsets clear of the two marker bits added above.
      if (out_.size() <= kMaxPointerTarget) offsets_.emplace(std::move(suffix), out_.size());
      u8(static_cast<std::uint8_t>(labels[i].size()));
      bytes(labels[i]);
    }
    u8(0);
    return {};
  }

  // Writes a placeholder for the length of what follows; `end_length` fills it in.
  std::size_t begin_length() {
    u16(0);
    return out_.size();
  }
  Result<void> end_length(std::size_t start) {
    std::size_t length = out_.size() - start;
    if (length > 0xFFFF) return fail("record data longer than 65535 bytes");
    // `start` lies just after the two-byte placeholder. A length of 300 is stored as 0x01 0x2C.
    out_[start - 2] = static_cast<std::uint8_t>(length >> 8);
    out_[start - 1] = static_cast<std::uint8_t>(length);
    return {};
  }

  // Ends the writer's use: the buffer is moved out, but offsets_ still describes it.
  std::vector<std::uint8_t> take() { return std::move(out_); }

 private:
  // Each label with its length, so "a.b" as one label never meets "a" then "b". Case counts: a name
  // is only ever pointed at a suffix of the same bytes, so every name reads back exactly as given
  // (a peer compares our full name byte for byte).
  static std::string suffix_key(const std::vector<std::string>& labels, std::size_t from) {
    std::string key;
    // The labels "a" and "local" give the key "1:a5:local".
    for (std::size_t i = from; i < labels.size(); ++i) {
      key += std::to_string(labels[i].size());
      key.push_back(':');
      key += labels[i];
    }
    return key;
  }

  std::vector<std::uint8_t> out_;
  std::unordered_map<std::string, std::size_t> offsets_;
};

bool type_matches(std::uint16_t type, const RecordData& data) {
  if (const auto* address = std::get_if<AddressData>(&data)) {
    return type == (address->address.family == base::IpAddress::Family::V4 ? record_type::kA : record_type::kAaaa);
  }
  if (std::holds_alternative<PtrData>(data)) return type == record_type::kPtr;
  if (std::holds_alternative<SrvData>(data)) return type == record_type::kSrv;
  if (std::holds_alternative<TxtData>(data)) return type == record_type::kTxt;
  if (std::holds_alternative<NsecData>(data)) return type == record_type::kNsec;
  // Raw data carries no type of its own, so it goes out under whatever type the record names.
  return true;
}

// Writes one block per window of 256 types, and nothing for an empty list. Types 1 and 28 give
// window 0, length 4 and the bytes 40 00 00 08 in hex.
Result<void> write_nsec_bitmap(PacketWriter& out, const std::vector<std::uint16_t>& types) {
  std::size_t i = 0;
  while (i < types.size()) {
    int window = types[i] >> 8;
    std::uint8_t bits[32] = {};
    std::size_t used = 0;
    for (; i < types.size() && (types[i] >> 8) == window; ++i) {
      std::size_t low = types[i] & 0xFF;
      bits[low / 8] = static_cast<std::uint8_t>(bits[low / 8] | (0x80 >> (low % 8)));
      // Tracks the last byte in use, so trailing zero bytes are left out; the length stays between
      // 1 and 32.
      used = std::max(used, low / 8 + 1);
    }
    // Going back to a lower window would produce blocks that read_nsec rejects. Order inside one
    // window does not matter, as the bits come out the same.
    if (i < types.size() && (types[i] >> 8) < window) return fail("NSEC types not ascending");
    out.u8(static_cast<std::uint8_t>(window));
    out.u8(static_cast<std::uint8_t>(used));
    out.bytes(std::string_view(reinterpret_cast<const char*>(bits), used));
  }
  return {};
}

Result<void> write_record_data(PacketWriter& out, const RecordData& data) {
  if (const auto* address = std::get_if<AddressData>(&data)) {
    std::size_t length = address->address.family == base::IpAddress::Family::V4 ? 4 : 16;
    out.bytes(std::string_view(reinterpret_cast<const char*>(address->address.octets.data()), length));
  } else if (const auto* ptr = std::get_if<PtrData>(&data)) {
    ZARVI_TRY(out.name(ptr->target));
  } else if (const auto* srv = std::get_if<SrvData>(&data)) {
    out.u16(srv->priority);
    out.u16(srv->weight);
    out.u16(srv->port);
    // NOTE: RFC 2782 forbids compressing the SRV target, but RFC 6762 section 18.14 allows it in
    // mDNS and every mDNS reader accepts it.
    ZARVI_TRY(out.name(srv->target));
  } else if (const auto* txt = std::get_if<TxtData>(&data)) {
    // An empty list writes no data at all; the single empty string for a service without entries
    // comes from txt_data.
    for (const std::string& text : txt->strings) {
      // The length has to fit the one byte written before the string.
      if (text.size() > 255) return fail("TXT string longer than 255 bytes");
      out.u8(static_cast<std::uint8_t>(text.size()));
      out.bytes(text);
    }
  } else if (const auto* nsec = std::get_if<NsecData>(&data)) {
    ZARVI_TRY(out.name(nsec->next));
    ZARVI_TRY(write_nsec_bitmap(out, nsec->types));
  } else if (const auto* other = std::get_if<OtherData>(&data)) {
    out.bytes(other->bytes);
  }
  return {};
}

Result<void> write_records(PacketWriter& out, const std::vector<DnsRecord>& records) {
  for (const DnsRecord& record : records) {
    // Checked before anything is written, since a reader picks its decoder by the type field
    // alone.
    if (!type_matches(record.type, record.data)) return fail("record type does not match its data");
    ZARVI_TRY(out.name(record.name));
    out.u16(record.type);
    out.u16(static_cast<std::uint16_t>(record.rclass | (record.cache_flush ? kClassTopBit : 0)));
    out.u32(record.ttl);
    std::size_t start = out.begin_length();
    ZARVI_TRY(write_record_data(out, record.data));
    ZARVI_TRY(out.end_length(start));
  }
  return {};
}

// The header has 16 bits per count; a plain cast would turn 65536 entries into 0.
Result<std::uint16_t> count(std::size_t size) {
  if (size > 0xFFFF) return fail("too many entries in one section");
  return static_cast<std::uint16_t>(size);
}

}  // namespace

Result<std::vector<std::uint8_t>> write_dns_message(const DnsMessage& message) {
  PacketWriter out;
  out.u16(message.id);
  out.u16(message.flags);
  // The counts can go out ahead of the entries because each entry is either written or fails the
  // call.
  out.u16(ZARVI_TRY(count(message.questions.size())));
  out.u16(ZARVI_TRY(count(message.answers.size())));
  out.u16(ZARVI_TRY(count(message.authorities.size())));
  out.u16(ZARVI_TRY(count(message.additionals.size())));
  for (const DnsQuestion& question : message.questions) {
    ZARVI_TRY(out.name(question.name));
    out.u16(question.type);
    out.u16(static_cast<std::uint16_t>(question.qclass | (question.unicast_response ? kClassTopBit : 0)));
  }
  ZARVI_TRY(write_records(out, message.answers));
  ZARVI_TRY(write_records(out, message.authorities));
  ZARVI_TRY(write_records(out, message.additionals));
  return out.take();
}

}  // namespace zarvi::nearby::mdns
