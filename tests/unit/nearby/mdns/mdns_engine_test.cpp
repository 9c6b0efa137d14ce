// The protocol engine driven with packets in memory: two engines on one simulated link, and packets
// written by python3-zeroconf. Time is passed in, so back-off and announcements are checked on a
// virtual clock.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "nearby/mdns/dns_message_reader.h"
#include "nearby/mdns/dns_message_writer.h"
#include "nearby/mdns/mdns_engine.h"
#include "unit/nearby/mdns/packet_hex.h"
#include "unit/nearby/mdns/record_flood.h"

namespace zarvi::nearby::mdns {
namespace {

using std::chrono::seconds;
using Family = base::IpAddress::Family;

// Meant for well-formed literals: the parse result is dereferenced without a check.
base::IpAddress ip(std::string_view text) { return *base::IpAddress::parse(text); }
DnsName name(std::string_view text) { return DnsName::from_text(text).value(); }

// The prefix lengths decide which senders count as on the link: StaysSilentWhereItMust relies on a
// source outside the /24. Packets handed to an engine must carry the index given here, or it
// ignores them.
MdnsInterface link_interface(unsigned index, std::string_view v4, std::string_view v6) {
  return {.name = "veth" + std::to_string(index), .index = index,
          .ipv4 = {{.address = ip(v4), .prefix_length = 24}}, .ipv6 = {{.address = ip(v6), .prefix_length = 64}}};
}

// The instance also becomes the host label, so "zarvi-abcdefghij" lives on zarvi-abcdefghij.local.
// No address is given here, yet a browser resolves the service to the interface's addresses, so
// the engine supplies them when it announces. The TXT pairs are fixed because the first test
// compares them in order.
ServiceDescription zarvi_service(std::string instance, std::uint16_t port) {
  return build_service("_zarvi._tcp.local.", instance, instance + ".local.", {}, port,
                       {{"v", "1"}, {"n", "Ana"}, {"k", "d"}, {"t", "5000"}})
      .value();
}

// The zero wait keeps this from blocking on a quiet stream. Events are consumed, so a later call
// returns just what arrived since the previous one.
std::vector<BrowseEvent> drain(BrowseEvents& events) {
  std::vector<BrowseEvent> out;
  while (auto event = events.next_for(std::chrono::milliseconds(0))) out.push_back(*event);
  return out;
}

DnsMessage parse(const OutgoingPacket& packet) { return read_dns_message(packet.bytes).value(); }

// Goes through the real writer, so the engine parses wire bytes and not a message built in memory.
// The index is the receiver's, the source address the sender's.
IncomingPacket incoming(unsigned index, std::string_view source, std::uint16_t port, const DnsMessage& message) {
  return {.interface_index = index, .source = ip(source), .source_port = port,
          .bytes = write_dns_message(message).value()};
}

// Two hosts on one link: what one multicasts over IPv4 reaches the other.
struct Link {
  // The two indexes differ because an interface index is local to its host: a packet from a must
  // reach b under b's index 7, and one from b must reach a under 2.
  MdnsInterface a_interface = link_interface(2, "10.77.0.1", "fd77::1");
  MdnsInterface b_interface = link_interface(7, "10.77.0.2", "fd77::2");
  // With IPv4 alone enabled, one announcement is one packet, which the tests that count packets
  // depend on. The AAAA record still travels in it.
  MdnsEngine a{{a_interface}, {.ipv4 = true, .ipv6 = false}};
  MdnsEngine b{{b_interface}, {.ipv4 = true, .ipv6 = false}};
  // An hour past the epoch, so no moment in a test equals a default-constructed time_point.
  MdnsClock::time_point now = MdnsClock::time_point{} + std::chrono::hours(1);

  // Both outputs are collected before either is delivered. An answer provoked by a packet in this
  // step therefore leaves in the next step at the earliest, as if both hosts had sent at the same
  // moment.
  void step() {
    auto from_a = a.take_due(now);
    auto from_b = b.take_due(now);
    for (const auto& packet : from_a) b.handle({7, ip("10.77.0.1"), kMdnsPort, packet.bytes}, now);
    for (const auto& packet : from_b) a.handle({2, ip("10.77.0.2"), kMdnsPort, packet.bytes}, now);
  }
  // The end is exclusive: five seconds make 20 steps, at 0, 0.25 and so on up to 4.75 s. The clock
  // then stands at the end, and a following call begins with that moment.
  void run_for(seconds duration) {
    for (auto end = now + duration; now < end; now += std::chrono::milliseconds(250)) step();
  }
};

TEST(MdnsEngine, TwoEnginesFindEachOtherAndSeeTheGoodbye) {
  Link link;
  // Browsing starts before the service exists, so b learns of it from the announcement or from the
  // answer to its query.
  auto events = link.b.browse("_zarvi._tcp.local.", link.now).value();
  ASSERT_TRUE(link.a.register_service(zarvi_service("zarvi-abcdefghij", 4242), link.now));
  link.run_for(seconds(5));
  auto seen = drain(*events);
  // Five seconds cover the announcements at 0, 1 and 3 s, yet one event is expected: hearing the
  // same records again must not report the service again.
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(std::get<ResolvedService>(seen[0]),
            (ResolvedService{.full_name = "zarvi-abcdefghij._zarvi._tcp.local.",
                             .port = 4242,
                             .addresses = {ip("10.77.0.1"), ip("fd77::1")},
                             .txt = {{"v", "1"}, {"n", "Ana"}, {"k", "d"}, {"t", "5000"}},
                             .source = ip("10.77.0.1")}));

  // No time is passed to unregister and nothing is delivered by it. The goodbye travels when
  // run_for next polls a.
  link.a.unregister("zarvi-abcdefghij._zarvi._tcp.local.");
  link.run_for(seconds(1));
  seen = drain(*events);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(std::get<RemovedService>(seen[0]),
            (RemovedService{.service_type = "_zarvi._tcp.local.", .full_name = "zarvi-abcdefghij._zarvi._tcp.local."}));
}

// Runs for 400 s, more than three lifetimes of the 120 s SRV record, while a announces nothing new
// after 3 s. The service stays known just as long as b's refresh questions are sent and answered.
TEST(MdnsEngine, AsksAgainForAServiceBeforeItsRecordsExpire) {
  Link link;
  auto start = link.now;
  auto events = link.b.browse("_zarvi._tcp.local.", link.now).value();
  ASSERT_TRUE(link.a.register_service(zarvi_service("zarvi-abcdefghij", 4242), link.now));
  std::vector<MdnsClock::duration> srv_asked;
  // The loop of Link::step is written out here because b's packets have to be inspected on their
  // way to a. The order, collecting from both before delivering, is the same.
  for (; link.now < start + seconds(400); link.now += std::chrono::milliseconds(250)) {
    auto from_a = link.a.take_due(link.now);
    auto from_b = link.b.take_due(link.now);
    for (const auto& packet : from_a) link.b.handle({7, ip("10.77.0.1"), kMdnsPort, packet.bytes}, link.now);
    for (const auto& packet : from_b) {
      for (const auto& question : parse(packet).questions) {
        // The first announcement already brings the SRV record, so b has no need to ask for it on
        // discovery. The first entry here is thus a refresh.
        if (question.type == record_type::kSrv) srv_asked.push_back(link.now - start);
      }
      link.a.handle({2, ip("10.77.0.2"), kMdnsPort, packet.bytes}, link.now);
    }
  }
  // The last announcement came at 3 s; its SRV record (120 s) is asked for again before it ends,
  // so the service never drops out and is reported once.
  ASSERT_FALSE(srv_asked.empty());
  EXPECT_LT(srv_asked.front(), seconds(3 + 120));
  auto seen = drain(*events);
  // A missed refresh would show up as a RemovedService, and a later rediscovery as a second
  // ResolvedService.
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<ResolvedService>(seen[0]));
}

TEST(MdnsEngine, RefusesASecondRegistrationOfOneName) {
  Link link;
  ASSERT_TRUE(link.a.register_service(zarvi_service("zarvi-abcdefghij", 1), link.now));
  // Differs from the first name in letter case and port. DNS names compare without regard to case,
  // so this is the same service.
  auto again = link.a.register_service(zarvi_service("ZARVI-abcdefghij", 2), link.now);
  ASSERT_FALSE(again);
  // The message quotes the name as the refused call spelled it, not as it was first registered.
  EXPECT_EQ(again.error(), "service ZARVI-abcdefghij._zarvi._tcp.local. is already registered");
}

TEST(MdnsEngine, AnnouncesThreeTimesOneThenTwoSecondsApart) {
  Link link;
  auto start = link.now;
  ASSERT_TRUE(link.a.register_service(zarvi_service("zarvi-abcdefghij", 4242), link.now));
  std::vector<MdnsClock::duration> announced;
  // Steps of 100 ms land exactly on whole seconds, so the times below can be compared for
  // equality. Going on to 30 s shows that no fourth announcement follows.
  for (; link.now < start + seconds(30); link.now += std::chrono::milliseconds(100)) {
    for (const auto& packet : link.a.take_due(link.now)) {
      DnsMessage message = parse(packet);
      ASSERT_TRUE(message.is_response());
      ASSERT_EQ(message.answers.size(), 5u);  // PTR, SRV, TXT, A, AAAA
      // One entry is added per packet, so an announcement split over two packets would put its
      // time in the list twice and fail the comparison.
      announced.push_back(link.now - start);
    }
  }
  EXPECT_EQ(announced, (std::vector<MdnsClock::duration>{seconds(0), seconds(1), seconds(3)}));
}

// Nobody answers b here, so the schedule is that of an unanswered browse.
TEST(MdnsEngine, PtrQueriesBackOffToOneAMinute) {
  Link link;
  auto start = link.now;
  auto events = link.b.browse("_zarvi._tcp.local.", link.now).value();
  std::vector<long> sent_at;
  for (; link.now < start + seconds(300); link.now += std::chrono::milliseconds(500)) {
    for (const auto& packet : link.b.take_due(link.now)) {
      DnsMessage message = parse(packet);
      ASSERT_FALSE(message.is_response());
      // Compares the whole question list: a query packet holds this one PTR question and nothing
      // else.
      EXPECT_EQ(message.questions, (std::vector<DnsQuestion>{{.name = name("_zarvi._tcp.local."), .type = record_type::kPtr}}));
      sent_at.push_back(std::chrono::duration_cast<seconds>(link.now - start).count());
    }
  }
  // The gaps double, 1, 2, 4, 8, 16, 32 s, and the next would be 64 but is capped at 60: 63 + 60 =
  // 123. From there on they stay at 60, and the query after 243 would fall at 303, past the end of
  // the loop.
  EXPECT_EQ(sent_at, (std::vector<long>{0, 1, 3, 7, 15, 31, 63, 123, 183, 243}));
}

// python3-zeroconf's answers for zarvi-peer01 (see dns_message_test.cpp).
constexpr std::string_view kZeroconfAdvertHex =
    "000084000000000400000000065f7a61727669045f746370056c6f63616c00000c000100001194000f0c7a617276692d"
    "706565723031c00cc029002180010000007800150000000010920c7a617276692d706565723031c018c0290010800100"
    "001194001503763d31056e3d416e61036b3d6d06743d35303030c04a000180010000007800040a4d0002";

// Feeds bytes written by another implementation straight to handle, so the reader, the cache and
// the event logic are tested without this project's writer.
TEST(MdnsEngine, ResolvesZeroconfsAnswers) {
  struct Case {
    std::string_view what;
    std::string_view hex;
    ResolvedService resolved;
  };
  const Case cases[] = {
      {"an advert", kZeroconfAdvertHex,
       {.full_name = "zarvi-peer01._zarvi._tcp.local.",
        .port = 4242,
        .addresses = {ip("10.77.0.2")},
        .txt = {{"v", "1"}, {"n", "Ana"}, {"k", "m"}, {"t", "5000"}},
        .source = ip("10.77.0.2")}},
      // What a python3-zeroconf 0.47.3 responder that advertised before we browsed answers to our
      // first PTR query: the PTR as answer, the rest as additionals, with an NSEC for the missing
      // AAAA whose window and bitmap length are written as two bytes each. A reader that refused
      // the whole message for that NSEC never found a service that was already there.
      {"the answer to our query",
       "000084000000000100000004065f7a61727669045f746370056c6f63616c00000c000100001194000b087a65642d7065"
       "6572c00cc0290010800100001194001503763d31056e3d5a6564036b3d6d06743d36303030087a65642d70656572c018"
       "002f800100001194000ac0550000000400000008c055000180010000007800040a4d0002c02900218001000000780008"
       "0000000015b3c055",
       {.full_name = "zed-peer._zarvi._tcp.local.",
        .port = 5555,
        .addresses = {ip("10.77.0.2")},
        .txt = {{"v", "1"}, {"n", "Zed"}, {"k", "m"}, {"t", "6000"}},
        .source = ip("10.77.0.2")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new link per case, so records cached from one packet cannot help to resolve the next.
    Link link;
    auto events = link.b.browse("_zarvi._tcp.local.", link.now).value();
    link.b.handle({7, ip("10.77.0.2"), kMdnsPort, from_hex(c.hex)}, link.now);
    // No time passes and take_due is not called: one packet with all the records must resolve the
    // service within handle.
    const auto seen = drain(*events);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(std::get<ResolvedService>(seen[0]), c.resolved);
  }
}

TEST(MdnsEngine, RemovesAZeroconfServiceOnItsGoodbye) {
  Link link;
  auto events = link.b.browse("_zarvi._tcp.local.", link.now).value();
  link.b.handle({7, ip("10.77.0.2"), kMdnsPort, from_hex(kZeroconfAdvertHex)}, link.now);
  // Confirms that the service was reported and also empties the stream, so what is drained later
  // can come just from the goodbye.
  ASSERT_EQ(drain(*events).size(), 1u);

  // A lifetime of zero withdraws a record. Only the PTR is withdrawn while SRV, TXT and A are
  // still cached, so losing the PTR alone has to remove the service. The clock does not move
  // either, so the removal is reported at once.
  DnsMessage goodbye{.flags = kFlagResponse | kFlagAuthoritative,
                     .answers = {{.name = name("_zarvi._tcp.local."), .type = record_type::kPtr, .ttl = 0,
                                  .data = PtrData{name("zarvi-peer01._zarvi._tcp.local.")}}}};
  link.b.handle(incoming(7, "10.77.0.2", kMdnsPort, goodbye), link.now);
  const auto seen = drain(*events);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(std::get<RemovedService>(seen[0]).full_name, "zarvi-peer01._zarvi._tcp.local.");
}

// Hands b the records in stages, PTR, then SRV and TXT, then addresses, and checks after each
// stage which questions it still asks and whether it reports anything yet.
TEST(MdnsEngine, AsksForWhatAFoundServiceLacksAndReportsChanges) {
  Link link;
  auto events = link.b.browse("_zarvi._tcp.local.", link.now).value();
  (void)link.b.take_due(link.now);
  const DnsName full = name("peer._zarvi._tcp.local.");
  const DnsName host = name("peer.local.");
  // Sent from the mDNS port, since responses from other ports are ignored.
  auto respond = [&](std::vector<DnsRecord> records) {
    link.b.handle(incoming(7, "10.77.0.9", kMdnsPort, {.flags = kFlagResponse, .answers = std::move(records)}), link.now);
  };
  // Moves the clock a second on each call, so the stages fall at 1, 2 and 3 s. PTR questions are
  // left out because the browse query repeats on its own schedule, at 1 and 3 s among others.
  auto questions_due = [&] {
    link.now += seconds(1);
    std::vector<DnsQuestion> questions;
    for (const auto& packet : link.b.take_due(link.now)) {
      for (auto& q : parse(packet).questions) {
        if (q.type != record_type::kPtr) questions.push_back(q);
      }
    }
    return questions;
  };
  // The PTR gives just the instance name, so port and text have to be asked for under that name.
  respond({{.name = name("_zarvi._tcp.local."), .type = record_type::kPtr, .ttl = 4500, .data = PtrData{full}}});
  EXPECT_EQ(questions_due(), (std::vector<DnsQuestion>{{.name = full, .type = record_type::kSrv},
                                                       {.name = full, .type = record_type::kTxt}}));
  // The SRV target names the host. Addresses belong to that host, not to the instance, so the next
  // questions use the host name.
  respond({{.name = full, .type = record_type::kSrv, .cache_flush = true, .ttl = 120, .data = SrvData{.port = 9, .target = host}},
           {.name = full, .type = record_type::kTxt, .cache_flush = true, .ttl = 4500, .data = txt_data({{"n", "A"}})}});
  EXPECT_EQ(questions_due(), (std::vector<DnsQuestion>{{.name = host, .type = record_type::kA},
                                                       {.name = host, .type = record_type::kAaaa}}));
  // Without an address the service is not reported, although its port and text are known.
  EXPECT_TRUE(drain(*events).empty());
  // AAAA comes before A on purpose of the check below, which expects the IPv4 address first
  // whatever the order of arrival.
  respond({{.name = host, .type = record_type::kAaaa, .cache_flush = true, .ttl = 120, .data = AddressData{ip("fd77::9")}},
           {.name = host, .type = record_type::kA, .cache_flush = true, .ttl = 120, .data = AddressData{ip("10.77.0.9")}}});
  EXPECT_TRUE(questions_due().empty());
  auto seen = drain(*events);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(std::get<ResolvedService>(seen[0]).addresses, (std::vector<base::IpAddress>{ip("10.77.0.9"), ip("fd77::9")}));

  // A changed TXT record (cache-flush) is a new resolved event; the same records again are not.
  link.now += seconds(2);
  // The old TXT arrived at 1 s and the clock now stands at 5 s. A cache-flush record replaces
  // those of its name and type that are more than a second old, so "A" gives way to "B".
  respond({{.name = full, .type = record_type::kTxt, .cache_flush = true, .ttl = 4500, .data = txt_data({{"n", "B"}})}});
  respond({{.name = full, .type = record_type::kTxt, .cache_flush = true, .ttl = 4500, .data = txt_data({{"n", "B"}})}});
  seen = drain(*events);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(std::get<ResolvedService>(seen[0]).txt_text("n"), "B");
}

TEST(MdnsEngine, ARecordFloodCostsWorkInProportionToItsRecords) {
  Link link;
  auto events = link.b.browse("_zarvi._tcp.local.", link.now).value();
  (void)link.b.take_due(link.now);
  const auto start = link.now;
  // Work is measured in the cache's own step counter and not in elapsed time, so the result does
  // not depend on the machine. The steps taken by browse are subtracted.
  const std::uint64_t steps_before = link.b.cache_steps();
  std::size_t records = 0;
  for (const TimedPacket& packet : record_flood()) {
    ASSERT_LE(packet.bytes.size(), 9000u);  // what a datagram on the link may carry
    records += read_dns_message(packet.bytes).value().answers.size();
    // Packets carry their own offsets from the start, and polling after each lets expiry run along
    // with the flood.
    link.now = start + packet.after_start;
    link.b.handle({7, ip("10.77.0.2"), kMdnsPort, packet.bytes}, link.now);
    (void)link.b.take_due(link.now);
  }
  // The flushed records leave a second later.
  link.now += seconds(2);
  (void)link.b.take_due(link.now);
  // Each record learns, refreshes or retires a bounded number of entries, wherever the others are.
  const std::uint64_t steps = link.b.cache_steps() - steps_before;
  // Guards the input: a flood with fewer records than intended would weaken the bound below.
  EXPECT_EQ(records, kFloodFillRecords + kFloodFlushRecords);
  // A scan of the cache per record would break this quickly: 1000 records over 1000 entries cost
  // about 1,000,000 steps, where 4,000 are allowed.
  EXPECT_LE(steps, 4 * records) << steps << " steps for " << records << " records";
}

// The id is 0 for queries from the mDNS port; the one-shot queries pass their own so that its echo
// can be checked.
DnsMessage ptr_query(std::uint16_t id = 0) {
  return {.id = id, .questions = {{.name = name("_zarvi._tcp.local."), .type = record_type::kPtr}}};
}

TEST(MdnsEngine, AnswersAPtrQueryWithTheServiceAndItsAddresses) {
  Link link;
  ASSERT_TRUE(link.a.register_service(zarvi_service("zarvi-abcdefghij", 4242), link.now));
  (void)link.a.take_due(link.now);
  // The announcement has been taken out before this, so the single packet that follows is the
  // answer. It is due at the very moment of the query, without a delay.
  link.a.handle(incoming(2, "10.77.0.2", kMdnsPort, ptr_query()), link.now);
  auto sent = link.a.take_due(link.now);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_FALSE(sent[0].unicast);
  EXPECT_EQ(sent[0].interface_index, 2u);
  DnsMessage answer = parse(sent[0]);
  // Just the PTR answers the question. The other records ride as additionals, which lets a browser
  // resolve the service without asking again.
  ASSERT_EQ(answer.answers.size(), 1u);
  EXPECT_EQ(std::get<PtrData>(answer.answers[0].data).target, name("zarvi-abcdefghij._zarvi._tcp.local."));
  std::vector<std::uint16_t> additional_types;
  for (const auto& record : answer.additionals) additional_types.push_back(record.type);
  EXPECT_EQ(additional_types, (std::vector<std::uint16_t>{record_type::kSrv, record_type::kTxt, record_type::kA,
                                                          record_type::kAaaa}));
}

TEST(MdnsEngine, MulticastsTheSameAnswerAtMostOnceASecond) {
  Link link;
  ASSERT_TRUE(link.a.register_service(zarvi_service("zarvi-abcdefghij", 4242), link.now));
  // The first announcement does not hold back the answers that follow it.
  ASSERT_FALSE(link.a.take_due(link.now).empty());
  const auto start = link.now;
  // Announcements due by the given time are taken out and dropped before the query is handled, so
  // the records returned are answers to it.
  auto answers_to = [&](const DnsMessage& query, MdnsClock::time_point at) {
    link.now = at;
    (void)link.a.take_due(link.now);  // the announcements due by then
    link.a.handle(incoming(2, "10.77.0.2", kMdnsPort, query), link.now);
    std::vector<DnsRecord> answers;
    for (const auto& packet : link.a.take_due(link.now)) {
      DnsMessage answer = parse(packet);
      answers.insert(answers.end(), answer.answers.begin(), answer.answers.end());
    }
    return answers;
  };
  int answered = 0;
  // The queries run from 0 to 990 ms, all within one second, so nearly all of them must go
  // unanswered.
  for (int i = 0; i < 100; ++i) {
    if (!answers_to(ptr_query(), start + std::chrono::milliseconds(10 * i)).empty()) ++answered;
  }
  EXPECT_GE(answered, 1);
  EXPECT_LE(answered, 2);
  // A record not multicast meanwhile is answered, and the first one again once its second is over.
  DnsMessage types_query{.questions = {{.name = name("_services._dns-sd._udp.local."), .type = record_type::kPtr}}};
  // At 995 ms the PTR for the service is still held back and the second announcement is not yet
  // due. The limit applies per record, so this other record goes out.
  EXPECT_EQ(answers_to(types_query, start + std::chrono::milliseconds(995)).size(), 1u);
  EXPECT_EQ(answers_to(ptr_query(), start + seconds(2)).size(), 1u);
  // A one-shot querier is answered by unicast whatever was multicast.
  link.a.handle(incoming(2, "10.77.0.2", 40000, ptr_query(7)), link.now);
  // The clock still stands at 2 s, where the same PTR was just multicast. A multicast answer would
  // be held back now.
  auto sent = link.a.take_due(link.now);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_TRUE(sent[0].unicast);
}

// A source port other than 5353 marks a plain DNS resolver, which expects an ordinary DNS reply
// sent to the port it asked from.
TEST(MdnsEngine, AnswersALegacyQuerierByUnicastWithItsIdAndShortLifetimes) {
  Link link;
  ASSERT_TRUE(link.a.register_service(zarvi_service("zarvi-abcdefghij", 4242), link.now));
  (void)link.a.take_due(link.now);
  link.a.handle(incoming(2, "10.77.0.2", 40000, ptr_query(0x1234)), link.now);
  auto sent = link.a.take_due(link.now);
  ASSERT_EQ(sent.size(), 1u);
  ASSERT_TRUE(sent[0].unicast);
  EXPECT_EQ(sent[0].unicast->address, ip("10.77.0.2"));
  EXPECT_EQ(sent[0].unicast->port, 40000);
  DnsMessage answer = parse(sent[0]);
  EXPECT_EQ(answer.id, 0x1234);
  // An ordinary resolver matches the reply by id and question, so both are repeated. The id is not
  // part of the question, hence the comparison with a default query.
  EXPECT_EQ(answer.questions, ptr_query().questions);
  for (const auto& record : answer.answers) {
    // Such a resolver does not hear later goodbyes, so lifetimes are capped at 10 s. It would also
    // read the cache-flush bit as part of the record class.
    EXPECT_LE(record.ttl, 10u);
    EXPECT_FALSE(record.cache_flush);
  }
}

TEST(MdnsEngine, StaysSilentWhereItMust) {
  struct Case {
    const char* what;
    unsigned interface;
    const char* source;
    std::uint16_t port;
    DnsMessage query;
    bool to_group = true;
  };
  // An asker lists the records it already holds in the answer section of its query. The engine
  // leaves out an answer found there, and here nothing else remains to send.
  DnsMessage known = ptr_query();
  known.answers = {{.name = name("_zarvi._tcp.local."), .type = record_type::kPtr, .ttl = 4500,
                    .data = PtrData{name("zarvi-abcdefghij._zarvi._tcp.local.")}}};
  DnsMessage other_opcode = ptr_query();
  // The opcode sits in bits 11 to 14: 0x2800 >> 11 = 5, where QUERY is 0. The response bit 0x8000
  // is clear, so the message is not dropped for being a response.
  other_opcode.flags = 0x2800;
  DnsMessage other_type = ptr_query();
  other_type.questions[0].name = name("_other._tcp.local.");
  const Case cases[] = {
      {"a sender off the link, to our address", 2, "192.168.5.5", kMdnsPort, ptr_query(), false},
      {"a one-shot querier off the link, to the group", 2, "192.168.5.5", 40000, ptr_query(), true},
      {"an interface not ours", 9, "10.77.0.2", kMdnsPort, ptr_query()},
      {"the answer already known", 2, "10.77.0.2", kMdnsPort, known},
      {"an opcode other than QUERY", 2, "10.77.0.2", kMdnsPort, other_opcode},
      {"a question about something else", 2, "10.77.0.2", kMdnsPort, other_type},
  };
  for (const Case& c : cases) {
    Link link;
    // The service is registered in each case, so silence comes from the packet and not from having
    // nothing to answer.
    ASSERT_TRUE(link.a.register_service(zarvi_service("zarvi-abcdefghij", 4242), link.now));
    (void)link.a.take_due(link.now);
    IncomingPacket packet = incoming(c.interface, c.source, c.port, c.query);
    packet.to_group = c.to_group;
    link.a.handle(packet, link.now);
    // Not fatal, so one answered case does not hide the results of the rest.
    EXPECT_TRUE(link.a.take_due(link.now).empty()) << c.what;
  }
}

TEST(MdnsEngine, BrowserIgnoresResponsesFromOtherPorts) {
  Link link;
  auto events = link.b.browse("_zarvi._tcp.local.", link.now).value();
  // What engine A would announce, but sent from a port other than 5353.
  ASSERT_TRUE(link.a.register_service(zarvi_service("zarvi-abcdefghij", 4242), link.now));
  // The port is the one difference from the way Link::step delivers a's packets, so the port alone
  // has to keep the service from being reported.
  for (const auto& packet : link.a.take_due(link.now)) link.b.handle({7, ip("10.77.0.1"), 5354, packet.bytes}, link.now);
  EXPECT_TRUE(drain(*events).empty());
}

// The caller's stream stays usable after the engine has stopped the browse, and its end can be
// told from a mere lack of events.
TEST(MdnsEngine, StopBrowseEndsTheStream) {
  Link link;
  auto events = link.b.browse("_zarvi._tcp.local.", link.now).value();
  link.b.stop_browse("_zarvi._tcp.local.");
  // This call has no time limit, unlike next_for in drain, so a reader waiting here depends on
  // stop_browse to end the stream.
  EXPECT_FALSE(events->next().has_value());
  EXPECT_TRUE(events->ended());
}

}  // namespace
}  // namespace zarvi::nearby::mdns
