// The native transport on loopback, each figure against a reference measured in the same run:
// - throughput: a message sealed, framed and written on one end of a finished connection, read and
//   opened on the other, against OpenSSL's own ChaCha20-Poly1305 (EVP, one context, a fresh nonce per
//   message) on the same payload sizes; the target is at least 0.8 of OpenSSL's speed. Two more rows
//   say where the time goes: the sealing alone (no socket), and frames of the same size written and
//   read as they are (the socket layer's own ceiling);
// - handshake latency: native_initiate (connect, commitment, Noise XX) against native_accept_handshake
//   on a loopback listener, until both ends hold their link, median and p95 in microseconds; and the
//   same steps on connections with TCP_NODELAY, which shows what Nagle's algorithm costs the
//   handshake's small frames.
//   build/default/bench/native_transport_bench [google-benchmark flags]
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <netinet/tcp.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/frames.h"
#include "native_transport/native_frame.h"
#include "native_transport/native_handshake.h"
#include "native_transport/native_plaintext.h"
#include "native_transport/noise/builder.h"
#include "native_transport/noise/noise_params.h"
#include "nearby/nearby_test_hook.h"
#include "platform/net/tcp_connect.h"
#include "platform/net/tcp_listener.h"

namespace {

namespace nt = zarvi::native_transport;
namespace net = zarvi::platform::net;
using Clock = std::chrono::steady_clock;

constexpr const char* kPeerId = "bench-peer";
const std::int64_t kPayloadSizes[] = {1'024, 16 * 1'024, static_cast<std::int64_t>(nt::kNativeMaxPayload)};
// Messages per timed batch: about 2 MiB, so that the wait for the last one is a small part.
constexpr std::size_t kBatchBytes = 2u << 20;

[[noreturn]] void give_up(const std::string& what) {
  std::fprintf(stderr, "native_transport_bench: %s\n", what.c_str());
  std::exit(1);
}

std::span<const std::uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::span<std::uint8_t> bytes_of(std::string& text) {
  return {reinterpret_cast<std::uint8_t*>(text.data()), text.size()};
}

// Small writes that go out at once: the reference for what Nagle's algorithm costs the handshake.
enum class NoDelay { No, Yes };

void set_no_delay(int fd) {
  const int one = 1;
  if (::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one) != 0) give_up("TCP_NODELAY");
}

// A loopback listener whose every connection is answered by native_accept_handshake on one thread;
// `done` counts the responder's finished links.
class Responder {
 public:
  explicit Responder(NoDelay no_delay = NoDelay::No) : listener_(bind_loopback()), no_delay_(no_delay) {
    thread_ = std::thread([this] { serve(); });
  }
  ~Responder() {
    listener_.stop();
    thread_.join();
  }
  Responder(const Responder&) = delete;
  Responder& operator=(const Responder&) = delete;

  [[nodiscard]] std::uint16_t port() const { return listener_.port(); }
  [[nodiscard]] std::atomic<std::uint64_t>& done() { return done_; }

  // The next finished link (waits for it); the responder keeps serving.
  [[nodiscard]] nt::NativeLink take_link() {
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [&] { return kept_.has_value(); });
    nt::NativeLink link = std::move(*kept_);
    kept_.reset();
    return link;
  }
  void keep_links(bool keep) { keep_ = keep; }

 private:
  static net::TcpListener bind_loopback() {
    auto listener = net::TcpListener::bind(net::ListenOn::Loopback, 0);
    if (!listener) give_up("bind: " + listener.error());
    return std::move(*listener);
  }

  void serve() {
    for (;;) {
      auto accepted = listener_.accept();
      if (!accepted) {
        if (accepted.error().kind == net::IoErrorKind::Closed) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        continue;
      }
      if (no_delay_ == NoDelay::Yes) set_no_delay(accepted->fd());
      auto link = nt::native_accept_handshake(std::move(*accepted));
      if (!link) give_up("responder: " + link.error());
      if (keep_) {
        std::lock_guard lock(mutex_);
        kept_.emplace(std::move(*link));
        ready_.notify_all();
      }
      done_.fetch_add(1);
      done_.notify_all();
    }
  }

  net::TcpListener listener_;
  NoDelay no_delay_;
  std::thread thread_;
  std::atomic<std::uint64_t> done_{0};
  std::atomic<bool> keep_{false};
  std::mutex mutex_;
  std::condition_variable ready_;
  std::optional<nt::NativeLink> kept_;
};

std::shared_ptr<zarvi::nearby::Nearby> nearby_with_peer(std::uint16_t transport_port) {
  auto nearby = zarvi::nearby::Nearby::create();
  zarvi::nearby::test_hook::insert_peer(
      *nearby, kPeerId,
      zarvi::nearby::NearbyPeer{.name = "Bench", .kind = 'd', .address = *zarvi::base::IpAddress::parse("127.0.0.1"),
                                .exchange_port = 1, .transport_port = transport_port});
  return nearby;
}

// What native_send does with one message: plaintext, ciphertext and frame, each allocated once.
std::string sealed_frame(nt::noise::TransportState& transport, std::string_view payload) {
  const std::string plaintext = nt::native_plaintext(nt::Lane::Beam, payload);
  std::string ciphertext(plaintext.size() + nt::kNativeTagSize, '\0');
  auto length = transport.encrypt(bytes_of(plaintext), bytes_of(ciphertext));
  if (!length) give_up("encrypt: " + length.error());
  ciphertext.resize(*length);
  std::string frame = zarvi::base::frame_header(static_cast<std::uint32_t>(ciphertext.size()));
  frame += ciphertext;
  return frame;
}

// Whether the receiving end decrypts what it reads: the plain-frame reference only reads.
enum class Open { No, Yes };

// The receiving end: reads and opens frames until the connection ends; counts the messages.
class Receiver {
 public:
  Receiver(nt::NativeLink link, Open open) : link_(std::move(link)), open_(open) {
    thread_ = std::thread([this] { run(); });
  }
  ~Receiver() { thread_.join(); }
  Receiver(const Receiver&) = delete;
  Receiver& operator=(const Receiver&) = delete;

  // Waits until `total` messages have been opened.
  void wait_for(std::uint64_t total) {
    wanted_.store(total);
    for (std::uint64_t seen = opened_.load(); seen < total; seen = opened_.load()) opened_.wait(seen);
  }

 private:
  void run() {
    const nt::NativeDecrypt decrypt = [this](std::string_view message, std::span<char> out) {
      return link_.transport.decrypt(bytes_of(message),
                                     {reinterpret_cast<std::uint8_t*>(out.data()), out.size()});
    };
    for (;;) {
      auto body = nt::native_read_frame(link_.stream, net::kNoDeadline);
      if (!body) return;  // the sender closed
      if (open_ == Open::No) {
        benchmark::DoNotOptimize(body->data());
        if (opened_.fetch_add(1) + 1 >= wanted_.load()) opened_.notify_all();
        continue;
      }
      auto opened = nt::native_open_frame(decrypt, *body);
      if (!opened) give_up("open: " + opened.error());
      benchmark::DoNotOptimize(opened->payload.data());
      // Waking the sender only when its batch is complete keeps a futex call per message out of the figure.
      if (opened_.fetch_add(1) + 1 >= wanted_.load()) opened_.notify_all();
    }
  }

  nt::NativeLink link_;
  Open open_;
  std::atomic<std::uint64_t> opened_{0};
  std::atomic<std::uint64_t> wanted_{0};
  std::thread thread_;
};

// One connection's worth of messages per batch; `seal` says whether each message is sealed as
// native_send does, or the same-sized frame is written as it is (the socket layer's own ceiling).
void run_transport(benchmark::State& state, Open seal) {
  const auto size = static_cast<std::size_t>(state.range(0));
  Responder responder;
  responder.keep_links(true);
  const auto nearby = nearby_with_peer(responder.port());
  auto sender = nt::native_initiate(*nearby, kPeerId);
  if (!sender) give_up("initiate: " + sender.error());
  std::optional<Receiver> receiver(std::in_place, responder.take_link(), seal);

  const std::string payload(size, 'p');
  const std::string plain_frame = zarvi::base::frame_header(static_cast<std::uint32_t>(size + 1 + nt::kNativeTagSize)) +
                                  std::string(size + 1 + nt::kNativeTagSize, 'f');
  const std::size_t batch = std::max<std::size_t>(1, kBatchBytes / size);
  std::uint64_t sent = 0;
  for (auto _ : state) {
    for (std::size_t i = 0; i < batch; ++i) {
      if (seal == Open::No) {
        if (!sender->stream.write_all(plain_frame, net::kNoDeadline)) give_up("write failed");
        continue;
      }
      const std::string frame = sealed_frame(sender->transport, payload);
      if (!sender->stream.write_all(frame, net::kNoDeadline)) give_up("write failed");
    }
    sent += batch;
    receiver->wait_for(sent);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(sent * size));
  sender->stream.shutdown_both();
  receiver.reset();
}

void BM_NativeTransport(benchmark::State& state) { run_transport(state, Open::Yes); }
BENCHMARK(BM_NativeTransport)->ArgsProduct({{std::begin(kPayloadSizes), std::end(kPayloadSizes)}})
    ->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PlainFrames(benchmark::State& state) { run_transport(state, Open::No); }
BENCHMARK(BM_PlainFrames)->ArgsProduct({{std::begin(kPayloadSizes), std::end(kPayloadSizes)}})
    ->Unit(benchmark::kMillisecond)->UseRealTime();

// OpenSSL's own speed: one context, re-keyed with a fresh nonce for every message, as a Noise
// cipher state needs; the same payload sizes (plus the lane byte, as the transport seals them).
void BM_OpenSslChaChaPoly(benchmark::State& state) {
  const auto size = static_cast<std::size_t>(state.range(0)) + 1;
  const std::array<std::uint8_t, 32> key{7};
  std::array<std::uint8_t, 12> nonce{};
  std::vector<std::uint8_t> plaintext(size, 'p');
  std::vector<std::uint8_t> out(size + 16);
  std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
  if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_chacha20_poly1305(), nullptr, key.data(), nonce.data()) != 1) {
    give_up("EVP init");
  }
  std::uint64_t counter = 0;
  for (auto _ : state) {
    ++counter;
    for (std::size_t i = 0; i < 8; ++i) nonce[4 + i] = static_cast<std::uint8_t>(counter >> (8 * i));
    int length = 0;
    if (EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, nullptr, nonce.data()) != 1 ||
        EVP_EncryptUpdate(ctx.get(), out.data(), &length, plaintext.data(), static_cast<int>(size)) != 1 ||
        EVP_EncryptFinal_ex(ctx.get(), out.data() + length, &length) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_AEAD_GET_TAG, 16, out.data() + size) != 1) {
      give_up("EVP encrypt");
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * (size - 1)));
}
BENCHMARK(BM_OpenSslChaChaPoly)->ArgsProduct({{std::begin(kPayloadSizes), std::end(kPayloadSizes)}});

// Our sealing alone (no socket, no receiver): where the transport's time goes besides the wire.
void BM_NativeSealOnly(benchmark::State& state) {
  const auto size = static_cast<std::size_t>(state.range(0));
  Responder responder;
  const auto nearby = nearby_with_peer(responder.port());
  auto sender = nt::native_initiate(*nearby, kPeerId);
  if (!sender) give_up("initiate: " + sender.error());
  const std::string payload(size, 'p');
  for (auto _ : state) {
    const std::string frame = sealed_frame(sender->transport, payload);
    benchmark::DoNotOptimize(frame.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}
BENCHMARK(BM_NativeSealOnly)->ArgsProduct({{std::begin(kPayloadSizes), std::end(kPayloadSizes)}});

// native_initiate's steps without the nearby lookup, on a connection with TCP_NODELAY: the same
// commitment, the same three messages, the same frame writes.
zarvi::Result<nt::NativeLink> initiate_without_delay(std::uint16_t port) {
  auto connected = net::connect_tcp(*zarvi::base::IpAddress::parse("127.0.0.1"), port, net::deadline_after(std::chrono::seconds(8)));
  if (!connected) return zarvi::fail("connect: " + connected.error().text);
  net::TcpStream stream = std::move(*connected);
  set_no_delay(stream.fd());
  auto params = nt::noise::parse_protocol_name(nt::kNativeProtocolName);
  if (!params) return zarvi::fail(params.error());
  auto own = nt::noise::Builder(*params).generate_keypair();
  if (!own) return zarvi::fail(own.error());
  const std::string_view commitment(reinterpret_cast<const char*>(own->public_key.data()), own->public_key.size());
  ZARVI_TRY(nt::native_write_handshake_frame(stream, commitment, net::kNoDeadline));
  nt::noise::Builder builder(*params);
  builder.local_private_key(own->private_key).prologue(own->public_key);
  nt::noise::HandshakeState handshake = ZARVI_TRY(builder.build_initiator());
  std::array<std::uint8_t, 1024> scratch{};
  for (int message = 1; message <= 3; ++message) {
    if (message == 2) {
      const std::string received = ZARVI_TRY(nt::native_read_handshake_frame(stream, net::kNoDeadline));
      ZARVI_TRY(handshake.read_message(bytes_of(received), scratch));
      continue;
    }
    const std::size_t length = ZARVI_TRY(handshake.write_message({}, scratch));
    ZARVI_TRY(nt::native_write_handshake_frame(
        stream, std::string_view(reinterpret_cast<const char*>(scratch.data()), length), net::kNoDeadline));
  }
  return nt::native_enter_transport(std::move(stream), std::move(handshake));
}

// One whole handshake per iteration, timed from the connect until the responder holds its link.
void BM_NativeHandshake(benchmark::State& state) {
  const auto no_delay = static_cast<NoDelay>(state.range(0));
  Responder responder(no_delay);
  const auto nearby = nearby_with_peer(responder.port());
  std::vector<double> samples_us;
  for (auto _ : state) {
    const std::uint64_t before = responder.done().load();
    const auto start = Clock::now();
    auto link = no_delay == NoDelay::Yes ? initiate_without_delay(responder.port()) : nt::native_initiate(*nearby, kPeerId);
    if (!link) give_up("initiate: " + link.error());
    for (std::uint64_t seen = responder.done().load(); seen == before; seen = responder.done().load()) {
      responder.done().wait(seen);
    }
    const double us = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
    state.SetIterationTime(us / 1e6);
    samples_us.push_back(us);
  }
  std::ranges::sort(samples_us);
  if (samples_us.empty()) return;
  state.counters["median_us"] = samples_us[samples_us.size() / 2];
  state.counters["p95_us"] = samples_us[std::min(samples_us.size() - 1, samples_us.size() * 95 / 100)];
}
BENCHMARK(BM_NativeHandshake)->Arg(static_cast<int>(NoDelay::No))->Arg(static_cast<int>(NoDelay::Yes))->UseManualTime()->Unit(benchmark::kMicrosecond)->MinTime(2.0);

// Keeps the throughput and latency figures of the runs (the medians when repeated) for the summary.
class SummaryReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median") continue;
      figures_[run.run_name.function_name + "/" + run.run_name.args] = run.counters;
    }
  }

  [[nodiscard]] double figure(const std::string& name, const std::string& counter) const {
    const auto found = figures_.find(name);
    if (found == figures_.end()) return 0;
    const auto value = found->second.find(counter);
    return value == found->second.end() ? 0 : value->second.value;
  }

  [[nodiscard]] bool has(const std::string& name) const { return figures_.contains(name); }

 private:
  std::map<std::string, std::map<std::string, benchmark::Counter>> figures_;
};

void print_summary(const SummaryReporter& reporter) {
  constexpr double kMB = 1e6;
  constexpr double kTarget = 0.8;
  std::printf("\n  %-10s %15s %13s %13s %13s %7s  %s\n", "payload", "transport MB/s", "OpenSSL MB/s",
              "sealing MB/s", "plain TCP MB/s", "ratio", "target >= 0.80x of OpenSSL");
  for (const std::int64_t size : kPayloadSizes) {
    const std::string arg = std::to_string(size);
    if (!reporter.has("BM_NativeTransport/" + arg) || !reporter.has("BM_OpenSslChaChaPoly/" + arg)) continue;
    const double ours = reporter.figure("BM_NativeTransport/" + arg, "bytes_per_second") / kMB;
    const double openssl = reporter.figure("BM_OpenSslChaChaPoly/" + arg, "bytes_per_second") / kMB;
    const double sealing = reporter.figure("BM_NativeSealOnly/" + arg, "bytes_per_second") / kMB;
    const double plain = reporter.figure("BM_PlainFrames/" + arg, "bytes_per_second") / kMB;
    const double ratio = openssl > 0 ? ours / openssl : 0;
    std::printf("  %-10s %15.1f %13.1f %13.1f %14.1f %6.2fx  %s\n", (arg + " B").c_str(), ours, openssl, sealing,
                plain, ratio, ratio >= kTarget ? "met" : "not met");
  }
  const struct {
    const char* name;
    const char* what;
  } handshakes[] = {
      {"BM_NativeHandshake/0", "native_initiate + native_accept_handshake"},
      {"BM_NativeHandshake/1", "the same steps with TCP_NODELAY on both ends"},
  };
  std::printf("\n  handshake on loopback (connect, commitment, XX; until both ends hold their link)\n");
  for (const auto& row : handshakes) {
    if (!reporter.has(row.name)) continue;
    std::printf("  %-48s median %8.0f us   p95 %8.0f us\n", row.what, reporter.figure(row.name, "median_us"),
                reporter.figure(row.name, "p95_us"));
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  SummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  print_summary(reporter);
  benchmark::Shutdown();
  return 0;
}
