// The DNS message reader and writer: packets written by python3-zeroconf, our own packets read back,
// and malformed packets that must be refused without reading past their end.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "nearby/mdns/dns_message.h"
#include "nearby/mdns/dns_message_reader.h"
#include "nearby/mdns/dns_message_writer.h"
#include "unit/nearby/mdns/packet_hex.h"

namespace zarvi::nearby::mdns {
namespace {

DnsName name(std::string_view text) { return DnsName::from_text(text).value(); }

// python3-zeroconf 0.47.3: the answers of "zarvi-peer01._zarvi._tcp.local." on 10.77.0.2 port 4242
// with TXT v=1 n=Ana k=m t=5000, and a query for the PTR of the type and that instance's SRV.
constexpr std::string_view kZeroconfResponse =
    "000084000000000400000000065f7a61727669045f746370056c6f63616c00000c000100001194000f0c7a617276692d"
    "706565723031c00cc029002180010000007800150000000010920c7a617276692d706565723031c018c0290010800100"
    "001194001503763d31056e3d416e61036b3d6d06743d35303030c04a000180010000007800040a4d0002";
// The c00c in the second question is a compression pointer to offset 12, the first byte after the
// 12-byte header, where the first question's name starts.
constexpr std::string_view kZeroconfQuery =
    "000000000002000000000000065f7a61727669045f746370056c6f63616c00000c00010c7a617276692d706565723031"
    "c00c00210001";

// The PTR record has class 0001 and the other three 8001. The top bit is the mDNS cache-flush
// flag, which the reader reports apart from the class. In the bytes, TTL 00001194 is 4500 and port
// 1092 is 4242.
TEST(DnsMessageReader, ReadsZeroconfResponse) {
  auto message = read_dns_message(from_hex(kZeroconfResponse));
  ASSERT_TRUE(message) << message.error();
  EXPECT_TRUE(message->is_response());
  ASSERT_EQ(message->answers.size(), 4u);
  const auto& ptr = message->answers[0];
  EXPECT_EQ(ptr.name.text(), "_zarvi._tcp.local.");
  EXPECT_EQ(ptr.ttl, 4500u);
  EXPECT_FALSE(ptr.cache_flush);
  EXPECT_EQ(std::get<PtrData>(ptr.data).target.text(), "zarvi-peer01._zarvi._tcp.local.");
  const auto& srv = std::get<SrvData>(message->answers[1].data);
  EXPECT_TRUE(message->answers[1].cache_flush);
  EXPECT_EQ(srv.port, 4242);
  EXPECT_EQ(srv.target.text(), "zarvi-peer01.local.");
  auto txt = txt_entries(std::get<TxtData>(message->answers[2].data));
  EXPECT_EQ(txt, (std::vector<TxtEntry>{{"v", "1"}, {"n", "Ana"}, {"k", "m"}, {"t", "5000"}}));
  EXPECT_EQ(message->answers[3].name.text(), "zarvi-peer01.local.");
  EXPECT_EQ(std::get<AddressData>(message->answers[3].data).address.text(), "10.77.0.2");
}

TEST(DnsMessageReader, ReadsZeroconfQuery) {
  auto message = read_dns_message(from_hex(kZeroconfQuery));
  ASSERT_TRUE(message) << message.error();
  EXPECT_FALSE(message->is_response());
  EXPECT_EQ(message->questions, (std::vector<DnsQuestion>{
                                    {.name = name("_zarvi._tcp.local."), .type = record_type::kPtr},
                                    {.name = name("zarvi-peer01._zarvi._tcp.local."), .type = record_type::kSrv},
                                }));
}

// Covers the awkward values: a label with a dot inside it, a TXT value with a zero byte (hence the
// explicit length 3), an NSEC type above 255, which needs a second bitmap window (300 = 256 + 44),
// and type 99, whose data is carried as raw bytes.
TEST(DnsMessageWriter, WritesWhatTheReaderReadsBack) {
  DnsMessage message{
      .id = 0,
      .flags = kFlagResponse | kFlagAuthoritative,
      .questions = {{.name = name("_zarvi._tcp.local."), .type = record_type::kPtr, .unicast_response = true}},
      .answers =
          {
              {.name = name("_zarvi._tcp.local."), .type = record_type::kPtr, .ttl = 4500,
               .data = PtrData{name("zarvi-ab\\.c._zarvi._tcp.local.")}},
              {.name = name("zarvi-ab\\.c._zarvi._tcp.local."), .type = record_type::kSrv, .cache_flush = true,
               .ttl = 120, .data = SrvData{.port = 4242, .target = name("zarvi-ab.local.")}},
              {.name = name("zarvi-ab\\.c._zarvi._tcp.local."), .type = record_type::kTxt, .cache_flush = true,
               .ttl = 4500, .data = txt_data({{"v", "1"}, {"n", std::string("\xff\x00x", 3)}})},
          },
      .authorities = {},
      .additionals =
          {
              {.name = name("zarvi-ab.local."), .type = record_type::kA, .cache_flush = true, .ttl = 120,
               .data = AddressData{*base::IpAddress::parse("192.168.1.2")}},
              {.name = name("zarvi-ab.local."), .type = record_type::kAaaa, .cache_flush = true, .ttl = 120,
               .data = AddressData{*base::IpAddress::parse("fe80::1")}},
              {.name = name("zarvi-ab.local."), .type = record_type::kNsec, .cache_flush = true, .ttl = 120,
               .data = NsecData{.next = name("zarvi-ab.local."), .types = {1, 28, 300}}},
              {.name = name("zarvi-ab.local."), .type = 99, .ttl = 7, .data = OtherData{"raw"}},
          },
  };
  auto bytes = write_dns_message(message);
  ASSERT_TRUE(bytes) << bytes.error();
  auto read = read_dns_message(*bytes);
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(*read, message);
  // "_zarvi._tcp.local." is written once, then pointed at.
  std::string text(bytes->begin(), bytes->end());
  // The first and the last occurrence coincide only if there is one. The type's name is in the
  // question and ends the PTR, SRV and TXT names, so a suffix left uncompressed would show up
  // here.
  EXPECT_EQ(text.find("_zarvi"), text.rfind("_zarvi"));
}

// A pointer gives the reader the spelling of the bytes it points at. If suffixes were matched
// without regard to case, the second name could point into the first and come back with _zarvi in
// place of _ZARVI. The comparison is on text(), so a change of case shows.
TEST(DnsMessageWriter, KeepsTheCaseOfEveryNameItCompresses) {
  DnsMessage message{.questions = {{.name = name("Zarvi-AB._zarvi._tcp.local."), .type = record_type::kSrv},
                                   {.name = name("zarvi-ab._ZARVI._tcp.local."), .type = record_type::kSrv},
                                   {.name = name("x._zarvi._tcp.local."), .type = record_type::kSrv}}};
  auto read = read_dns_message(write_dns_message(message).value());
  ASSERT_TRUE(read) << read.error();
  std::vector<std::string> texts;
  for (const auto& question : read->questions) texts.push_back(question.name.text());
  EXPECT_EQ(texts, (std::vector<std::string>{"Zarvi-AB._zarvi._tcp.local.", "zarvi-ab._ZARVI._tcp.local.",
                                             "x._zarvi._tcp.local."}));
}

// A TXT string is preceded by a one-byte length, so 255 bytes is the most it can hold and 256 must
// be refused. The second record says it is of type A but carries PTR data. Each goes into a
// message of its own, so one refusal cannot hide the other.
TEST(DnsMessageWriter, RefusesWhatCannotBeWritten) {
  DnsRecord long_txt{.name = name("a.local."), .type = record_type::kTxt, .data = TxtData{{std::string(256, 'x')}}};
  DnsRecord wrong_type{.name = name("a.local."), .type = record_type::kA, .data = PtrData{name("b.local.")}};
  for (const DnsRecord& record : {long_txt, wrong_type}) {
    EXPECT_FALSE(write_dns_message(DnsMessage{.answers = {record}}));
  }
}

// Header of one question (or one answer) and nothing else, then the body given.
std::string header(int questions, int answers) {
  // The 12-byte header is 24 hex digits, and the 25th char is the terminating zero. ID and flags
  // are zero, then come the two counts of four digits each, then zero authority and additional
  // counts.
  char out[25];
  std::snprintf(out, sizeof out, "00000000%04x%04x00000000", questions, answers);
  return out;
}

// The error text need only occur somewhere in the reader's message.
struct BadPacket {
  const char* what;
  std::string hex;
  const char* error;
};

// The body starts at offset 12 (0c), so c00c there points to itself and c00e to the bytes right
// after it. In "label then pointer back to it" the pointer at 14 does go to a lower offset, 12,
// but that is the start of its own name: following it would repeat "a" for ever. A length byte of
// 41 has top bits 01, which mark neither a plain label (00) nor a pointer (11).
TEST(DnsMessageReader, RefusesMalformedPackets) {
  const std::string q = header(1, 0);
  const std::string a = header(0, 1);
  // These four bytes end with the high byte of the type. Each case starts with the low byte, so
  // "01" completes type 1, an A record.
  const std::string record_head = "01610000";  // name "a", then type
  const BadPacket cases[] = {
      {"short header", "0000000000", "truncated message"},
      {"question missing", q, "truncated name"},
      {"pointer to itself", q + "c00c00010001", "does not point backwards"},
      {"pointer forwards", q + "c00e0001" "c00c0001", "does not point backwards"},
      {"label then pointer back to it", q + "0161c00c00010001", "does not point backwards"},
      {"pointer past the end", q + "c0ff00010001", "does not point backwards"},
      {"pointer cut off", q + "c0", "truncated compression pointer"},
      {"label cut off", q + "0561626300", "truncated label"},
      {"extended label type", q + "4161000001", "unknown label type"},
      {"name over 255 bytes", q + [] {
         // Each label is the length byte 3f and 63 bytes, 64 in all, so five take 320 bytes and
         // pass the limit of 255.
         std::string labels;
         for (int i = 0; i < 5; ++i) labels += "3f" + std::string(126, '6');
         return labels + "00" "00010001";
       }(), "name longer than 255 bytes"},
      {"question type cut off", q + "016100" "00", "truncated message"},
      {"record data past the end", a + record_head + "01" "0001" "00000078" "0004" "0a00", "record data runs past the message"},
      {"more answers than present", header(0, 2) + record_head + "01" "0001" "00000078" "0004" "0a000001", "truncated name"},
  };
  for (const BadPacket& bad : cases) {
    auto message = read_dns_message(from_hex(bad.hex));
    ASSERT_FALSE(message) << bad.what;
    EXPECT_NE(message.error().find(bad.error), std::string::npos) << bad.what << ": " << message.error();
  }
}

// Record data that does not decode as its type says. Each such record is framed by its length,
// so the record is left out and the records after it are still read.
struct BadRecordData {
  const char* what;
  std::string type_class_ttl_length_data;
};

TEST(DnsMessageReader, LeavesOutRecordsWhoseDataDoesNotDecode) {
  const std::string record_head = "01610000";  // name "a", then type
  // An A record for "b" (10.0.0.1) after the bad one: it must survive.
  const std::string good = "0162000001" "0001" "00000078" "0004" "0a000001";
  // Decoding has to stop at the record's own length. The TXT string claims 5 bytes where 2 are
  // left, and the PTR name 0162 has no end within its 2 bytes; reading on would eat into the
  // record for "b". The opposite case, a name that ends before the data does, is also left out. An
  // NSEC bitmap must be 1 to 32 bytes long, with windows in rising order. Read with one byte each,
  // the two-byte form begins as window 0 with length 0.
  const BadRecordData cases[] = {
      {"A record of five bytes", "01" "0001" "00000078" "0005" "0a00000102"},
      {"AAAA record of four bytes", "1c" "0001" "00000078" "0004" "0a000001"},
      {"TXT string past its record", "10" "0001" "00000078" "0003" "056162"},
      {"PTR name longer than its record", "0c" "0001" "00000078" "0002" "0162"},
      {"PTR name shorter than its record", "0c" "0001" "00000078" "0004" "00" "000000"},
      {"SRV too short for its fields", "21" "0001" "00000078" "0004" "00000000"},
      {"NSEC bitmap of length 0", "2f" "0001" "00000078" "0004" "00" "00" "00" "00"},
      {"NSEC bitmap of length 33", "2f" "0001" "00000078" "0024" "00" "00" "21" + std::string(66, '0')},
      {"NSEC windows out of order", "2f" "0001" "00000078" "0007" "00" "0101" "40" "0001" "40"},
      // python3-zeroconf 0.47.3 writes the window and the bitmap length as two bytes each.
      {"NSEC with two-byte window and length", "2f" "8001" "00001194" "0009" "00" "0000" "0004" "00000008"},
  };
  for (const BadRecordData& bad : cases) {
    auto message = read_dns_message(from_hex(header(0, 2) + record_head + bad.type_class_ttl_length_data + good));
    ASSERT_TRUE(message) << bad.what << ": " << message.error();
    // The header announces two answers, so a size of 1 shows that the bad record was dropped
    // without failing the message.
    ASSERT_EQ(message->answers.size(), 1u) << bad.what;
    EXPECT_EQ(message->answers[0].name, name("b.")) << bad.what;
    EXPECT_EQ(message->answers[0].data, RecordData{AddressData{*base::IpAddress::parse("10.0.0.1")}}) << bad.what;
  }
}

// Question 1 starts at offset 12 and takes 9 bytes of name and 4 of type and class, so question 2
// starts at 25 (0x19), which is what c019 names. The third name is thus read through two pointers,
// 33 to 25 to 12, each going back.
TEST(DnsMessageReader, FollowsBackwardPointersAndKeepsNamesWithinLimits) {
  // Question 1 "a.local", question 2 "b" + pointer to "a.local", question 3 "c" + pointer to question 2.
  std::string hex = header(3, 0) + "0161056c6f63616c00" "00010001" "0162c00c" "00010001" "0163c019" "00010001";
  auto message = read_dns_message(from_hex(hex));
  ASSERT_TRUE(message) << message.error();
  ASSERT_EQ(message->questions.size(), 3u);
  EXPECT_EQ(message->questions[1].name.text(), "b.a.local.");
  EXPECT_EQ(message->questions[2].name.text(), "c.b.a.local.");

  // Exactly 255 bytes on the wire: four labels of 63 bytes and one of 2.
  std::string labels;
  // Three labels of 1 + 63 bytes make 192, the last one, of length 3d, adds 1 + 61, and the
  // closing zero brings the name to 255, the longest that is still accepted.
  for (int i = 0; i < 3; ++i) labels += "3f" + std::string(126, '6');
  labels += "3d" + std::string(122, '6') + "00";
  auto longest = read_dns_message(from_hex(header(1, 0) + labels + "00010001"));
  ASSERT_TRUE(longest) << longest.error();
  EXPECT_EQ(longest->questions[0].name.wire_length(), 255u);
}

// An empty string and one without a key are skipped. Of keys that differ only in case the first
// wins, so "V=2" is dropped after "v=1". The split is at the first equals sign, which keeps "a=b"
// whole as the value of n. "flag" and "e=" both give an empty value.
TEST(TxtEntries, FollowDnsSdRules) {
  TxtData data{{"v=1", "", "=x", "flag", "V=2", "n=a=b", "e="}};
  EXPECT_EQ(txt_entries(data), (std::vector<TxtEntry>{{"v", "1"}, {"flag", ""}, {"n", "a=b"}, {"e", ""}}));
  // No entries give one empty string and not an empty list, since a TXT record has to hold at
  // least one string.
  EXPECT_EQ(txt_data({}).strings, std::vector<std::string>{""});
}

}  // namespace
}  // namespace zarvi::nearby::mdns
