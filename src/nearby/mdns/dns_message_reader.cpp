/*
 * Decodes a datagram front to back with a single cursor that checks bounds before reading. The
 * header's counts decide how many questions and records are read, and each record's length field
 * marks where its data must end. The type decoders run on the same cursor, because compressed
 * names refer to offsets in the whole packet, so each record is checked against its end
 * afterwards. Failures in the framing end the whole read, while failures inside record data cost
 * one record.
 */
#include "nearby/mdns/dns_message_reader.h"

#include <optional>
#include <string>
#include <utility>

namespace zarvi::nearby::mdns {

namespace {

class PacketReader {
 public:
  explicit PacketReader(std::span<const std::uint8_t> packet) : packet_(packet) {}

  [[nodiscard]] std::size_t position() const noexcept { return pos_; }
  // Only to a position inside the packet that has already been checked.
  void seek(std::size_t position) noexcept { pos_ = position; }
  // Relies on pos_ never passing the packet's end; otherwise the unsigned subtraction would wrap
  // and the bounds checks would pass.
  [[nodiscard]] std::size_t remaining() const noexcept { return packet_.size() - pos_; }

  Result<std::uint8_t> u8() {
    if (remaining() < 1) return fail("truncated message");
    return packet_[pos_++];
  }
  Result<std::uint16_t> u16() {
    if (remaining() < 2) return fail("truncated message");
    // Network byte order, high byte first: 0x01 0x02 reads as 258.
    auto value = static_cast<std::uint16_t>(packet_[pos_] << 8 | packet_[pos_ + 1]);
    pos_ += 2;
    return value;
  }
  Result<std::uint32_t> u32() {
    if (remaining() < 4) return fail("truncated message");
    // Widened before shifting, as a plain byte would become a signed int and a top byte of 0x80 or
    // more would reach its sign bit.
    std::uint32_t value = std::uint32_t{packet_[pos_]} << 24 | std::uint32_t{packet_[pos_ + 1]} << 16 |
                          std::uint32_t{packet_[pos_ + 2]} << 8 | packet_[pos_ + 3];
    pos_ += 4;
    return value;
  }
  Result<std::string> bytes(std::size_t count) {
    if (remaining() < count) return fail("truncated message");
    std::string out(reinterpret_cast<const char*>(packet_.data() + pos_), count);
    pos_ += count;
    return out;
  }

  // A name at the current position (RFC 1035 section 4.1.4). A pointer must point before the
  // labels that led to it, so every jump goes strictly backwards and the walk ends.
  Result<DnsName> name() {
    std::vector<std::string> labels;
    // Starts at 1 for the zero byte that ends the name.
    std::size_t wire_length = 1;
    std::size_t cursor = pos_;
    std::size_t segment_start = pos_;
    bool jumped = false;
    for (;;) {
      if (cursor >= packet_.size()) return fail("truncated name");
      std::uint8_t length = packet_[cursor];
      if ((length & 0xC0) == 0xC0) {
        if (cursor + 1 >= packet_.size()) return fail("truncated compression pointer");
        // The pointer's low 14 bits are an offset from the packet's start: 0xC0 0x0C means 12.
        std::size_t target = static_cast<std::size_t>(length & 0x3F) << 8 | packet_[cursor + 1];
        // Compared with the start of the current run of labels, not with the pointer itself.
        // Labels at 12 that end in a pointer to 12 would otherwise repeat.
        if (target >= segment_start) return fail("compression pointer does not point backwards");
        // The data after a name follows its first pointer, so later jumps must not move the
        // position again.
        if (!jumped) pos_ = cursor + 2;
        jumped = true;
        cursor = target;
        segment_start = target;
        continue;
      }
      if ((length & 0xC0) != 0) return fail("unknown label type");
      if (length == 0) {
        if (!jumped) pos_ = cursor + 1;
        return DnsName::from_labels(std::move(labels));
      }
      // The cursor is known to be inside the packet, so this subtraction cannot wrap.
      if (packet_.size() - cursor - 1 < length) return fail("truncated label");
      wire_length += 1 + length;
      // Counts the expanded name, so labels reached through pointers use up the limit too.
      if (wire_length > kMaxNameLength) return fail("name longer than 255 bytes");
      labels.emplace_back(reinterpret_cast<const char*>(packet_.data() + cursor + 1), length);
      cursor += 1 + length;
    }
  }

 private:
  std::span<const std::uint8_t> packet_;
  std::size_t pos_ = 0;
};

Result<DnsQuestion> read_question(PacketReader& in) {
  DnsQuestion question;
  question.name = ZARVI_TRY(in.name());
  question.type = ZARVI_TRY(in.u16());
  std::uint16_t qclass = ZARVI_TRY(in.u16());
  // The top bit is split off the class: 0x8001 becomes a unicast-response request with class 1.
  question.unicast_response = (qclass & kClassTopBit) != 0;
  question.qclass = qclass & ~kClassTopBit;
  return question;
}

// A zero-length string is kept as an empty one, while a record without data gives no strings.
Result<TxtData> read_txt(PacketReader& in, std::size_t end) {
  TxtData txt;
  while (in.position() < end) {
    std::uint8_t length = ZARVI_TRY(in.u8());
    if (end - in.position() < length) return fail("TXT string runs past its record");
    txt.strings.push_back(ZARVI_TRY(in.bytes(length)));
  }
  return txt;
}

Result<NsecData> read_nsec(PacketReader& in, std::size_t end) {
  NsecData nsec;
  nsec.next = ZARVI_TRY(in.name());
  // name() knows only the packet's bounds, so the record's end is tested here, before it is used
  // in the loop.
  if (in.position() > end) return fail("NSEC name runs past its record");
  // Below every window number, so window 0 is accepted first. Strictly rising windows keep the
  // type list ascending and free of duplicates.
  int last_window = -1;
  while (in.position() < end) {
    std::uint8_t window = ZARVI_TRY(in.u8());
    std::uint8_t length = ZARVI_TRY(in.u8());
    if (static_cast<int>(window) <= last_window) return fail("NSEC windows out of order");
    if (length == 0 || length > 32) return fail("bad NSEC bitmap length");
    // The two header bytes may have stepped past the end, so that is tested first to keep the
    // subtraction from wrapping.
    if (in.position() > end || end - in.position() < length) return fail("NSEC bitmap runs past its record");
    last_window = window;
    std::string bits = ZARVI_TRY(in.bytes(length));
    for (std::size_t i = 0; i < bits.size(); ++i) {
      for (int bit = 0; bit < 8; ++bit) {
        if ((static_cast<std::uint8_t>(bits[i]) & (0x80 >> bit)) != 0) {
          // The highest bit of a byte is the lowest type. In window 0, byte 3 with mask 0x08 is
          // bit 4, giving 3 * 8 + 4 = 28, an AAAA record.
          nsec.types.push_back(static_cast<std::uint16_t>(window << 8 | (i * 8 + static_cast<std::size_t>(bit))));
        }
      }
    }
  }
  return nsec;
}

Result<RecordData> read_record_data(PacketReader& in, std::uint16_t type, std::uint16_t length) {
  std::size_t end = in.position() + length;
  if (in.remaining() < length) return fail("record data runs past the message");
  RecordData data;
  switch (type) {
    case record_type::kA: {
      if (length != 4) return fail("A record of length " + std::to_string(length));
      std::string bytes = ZARVI_TRY(in.bytes(4));
      data = AddressData{base::IpAddress::v4(static_cast<std::uint8_t>(bytes[0]), static_cast<std::uint8_t>(bytes[1]),
                                             static_cast<std::uint8_t>(bytes[2]), static_cast<std::uint8_t>(bytes[3]))};
      break;
    }
    case record_type::kAaaa: {
      if (length != 16) return fail("AAAA record of length " + std::to_string(length));
      std::string bytes = ZARVI_TRY(in.bytes(16));
      std::array<std::uint8_t, 16> octets{};
      for (std::size_t i = 0; i < 16; ++i) octets[i] = static_cast<std::uint8_t>(bytes[i]);
      data = AddressData{base::IpAddress::v6(octets)};
      break;
    }
    case record_type::kPtr:
      data = PtrData{ZARVI_TRY(in.name())};
      break;
    case record_type::kSrv: {
      SrvData srv;
      srv.priority = ZARVI_TRY(in.u16());
      srv.weight = ZARVI_TRY(in.u16());
      srv.port = ZARVI_TRY(in.u16());
      // The three numbers take six bytes whatever the length field says; a shorter record stops
      // here instead of reading its target from the bytes that follow.
      if (in.position() > end) return fail("SRV record too short");
      srv.target = ZARVI_TRY(in.name());
      data = std::move(srv);
      break;
    }
    case record_type::kTxt:
      data = ZARVI_TRY(read_txt(in, end));
      break;
    case record_type::kNsec:
      data = ZARVI_TRY(read_nsec(in, end));
      break;
    default:
      data = OtherData{ZARVI_TRY(in.bytes(length))};
      break;
  }
  // Catches both bytes left over and a name that ran past the record, which the PTR and SRV cases
  // do not test after reading it.
  if (in.position() != end) return fail("record data length does not match its content");
  return data;
}

// A record, or nothing when its data does not decode as its type says. Such a record is left out
// and the message read on: its length still frames it, and other responders send some that are
// not quite right (NSEC bitmaps with two-byte window and length fields, for one), which must not
// cost the records beside it.
Result<std::optional<DnsRecord>> read_record(PacketReader& in) {
  DnsRecord record;
  record.name = ZARVI_TRY(in.name());
  record.type = ZARVI_TRY(in.u16());
  std::uint16_t rclass = ZARVI_TRY(in.u16());
  record.cache_flush = (rclass & kClassTopBit) != 0;
  record.rclass = rclass & ~kClassTopBit;
  record.ttl = ZARVI_TRY(in.u32());
  std::uint16_t length = ZARVI_TRY(in.u16());
  // This fails the whole message rather than skipping the record, since there is no next record to
  // move on to.
  if (in.remaining() < length) return fail("record data runs past the message");
  std::size_t end = in.position() + length;
  auto data = read_record_data(in, record.type, length);
  if (!data) {
    // The failed decoder may have stopped short of the end or beyond it, so the position is set
    // from the length field.
    in.seek(end);
    return std::nullopt;
  }
  record.data = std::move(*data);
  return record;
}

// A skipped record still uses up one of `count`, so `out` may gain fewer entries than the header
// announced.
Result<void> read_records(PacketReader& in, std::uint16_t count, std::vector<DnsRecord>& out) {
  for (std::uint16_t i = 0; i < count; ++i) {
    if (auto record = ZARVI_TRY(read_record(in))) out.push_back(std::move(*record));
  }
  return {};
}

}  // namespace

Result<DnsMessage> read_dns_message(std::span<const std::uint8_t> packet) {
  PacketReader in(packet);
  DnsMessage message;
  message.id = ZARVI_TRY(in.u16());
  message.flags = ZARVI_TRY(in.u16());
  std::uint16_t question_count = ZARVI_TRY(in.u16());
  std::uint16_t answer_count = ZARVI_TRY(in.u16());
  std::uint16_t authority_count = ZARVI_TRY(in.u16());
  std::uint16_t additional_count = ZARVI_TRY(in.u16());
  // The counts are not used to reserve memory: a header claiming 65535 questions fails at the
  // first one missing. Unlike a bad record, a bad question ends the read. Bytes after the last
  // record are ignored.
  for (std::uint16_t i = 0; i < question_count; ++i) message.questions.push_back(ZARVI_TRY(read_question(in)));
  ZARVI_TRY(read_records(in, answer_count, message.answers));
  ZARVI_TRY(read_records(in, authority_count, message.authorities));
  ZARVI_TRY(read_records(in, additional_count, message.additionals));
  return message;
}

}  // namespace zarvi::nearby::mdns
