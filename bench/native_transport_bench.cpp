// The native transport's speed, each figure against a reference measured in the same run:
// (a) in memory: a message sealed as native_send does (lane byte + payload encrypted by one
//     TransportState into a frame) and opened by native_open_frame on the other end's state,
//     against OpenSSL's own ChaCha20-Poly1305 (EVP, one context per direction, a fresh nonce per
//     message) encrypting and decrypting the same sizes: the ratio has the target >= 0.8;
// (b) end to end over a loopback connection: sealed, framed and written on one end, read and
//     opened on the other, against frames of the same size written and read as they are;
// (c) handshake latency: native_initiate (connect, commitment, Noise XX) against
//     native_accept_handshake on a loopback listener, until both ends hold their link, median and
//     p95 in microseconds.
//   build/default/bench/native_transport_bench [google-benchmark flags]
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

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

// A loopback listener whose every connection is answered by native_accept_handshake on one thread;
// `done` counts the responder's finished links.
class Responder {
 public:
  Responder() : listener_(bind_loopback()) {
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

// What native_send does with one message, into buffers kept from one message to the next (the
// frame is sized once; only the length and the ciphertext are written per message).
class Sealer {
 public:
  explicit Sealer(std::string_view payload) : plaintext_(nt::native_plaintext(nt::Lane::Beam, payload)) {
    frame_.resize(zarvi::base::kFrameHeaderSize + plaintext_.size() + nt::kNativeTagSize);
  }

  [[nodiscard]] std::string_view seal(nt::noise::TransportState& transport) {
    auto body = std::span(reinterpret_cast<std::uint8_t*>(frame_.data()), frame_.size()).subspan(4);
    auto length = transport.encrypt(bytes_of(plaintext_), body);
    if (!length) give_up("encrypt: " + length.error());
    const std::string header = zarvi::base::frame_header(static_cast<std::uint32_t>(*length));
    std::copy(header.begin(), header.end(), frame_.begin());
    return std::string_view(frame_).substr(0, 4 + *length);
  }

 private:
  std::string plaintext_;
  std::string frame_;
};

nt::NativeDecrypt decrypt_with(nt::noise::TransportState& transport) {
  return [&transport](std::string_view message, std::span<char> out) {
    return transport.decrypt(bytes_of(message), {reinterpret_cast<std::uint8_t*>(out.data()), out.size()});
  };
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
    const nt::NativeDecrypt decrypt = decrypt_with(link_.transport);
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

  Sealer sealer(std::string(size, 'p'));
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
      if (!sender->stream.write_all(sealer.seal(sender->transport), net::kNoDeadline)) give_up("write failed");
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

using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

CipherCtx keyed_context(const std::array<std::uint8_t, 32>& key, int encrypt) {
  CipherCtx ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
  if (!ctx || EVP_CipherInit_ex(ctx.get(), EVP_chacha20_poly1305(), nullptr, key.data(), nullptr, encrypt) != 1) {
    give_up("EVP init");
  }
  return ctx;
}

// OpenSSL's own speed: one context per direction keyed once, a fresh nonce for every message as a
// Noise cipher state needs; each message encrypted, then decrypted and its tag checked. The same
// sizes as the transport seals (payload plus the lane byte).
void BM_OpenSslSealOpen(benchmark::State& state) {
  const auto size = static_cast<std::size_t>(state.range(0)) + 1;
  const std::array<std::uint8_t, 32> key{7};
  const CipherCtx sealer = keyed_context(key, 1);
  const CipherCtx opener = keyed_context(key, 0);
  std::array<std::uint8_t, 12> nonce{};
  std::vector<std::uint8_t> plaintext(size, 'p');
  std::vector<std::uint8_t> sealed(size + 16);
  std::vector<std::uint8_t> opened(size);
  std::uint64_t counter = 0;
  for (auto _ : state) {
    ++counter;
    for (std::size_t i = 0; i < 8; ++i) nonce[4 + i] = static_cast<std::uint8_t>(counter >> (8 * i));
    int length = 0;
    if (EVP_CipherInit_ex(sealer.get(), nullptr, nullptr, nullptr, nonce.data(), 1) != 1 ||
        EVP_CipherUpdate(sealer.get(), sealed.data(), &length, plaintext.data(), static_cast<int>(size)) != 1 ||
        EVP_CipherFinal_ex(sealer.get(), sealed.data() + length, &length) != 1 ||
        EVP_CIPHER_CTX_ctrl(sealer.get(), EVP_CTRL_AEAD_GET_TAG, 16, sealed.data() + size) != 1) {
      give_up("EVP encrypt");
    }
    if (EVP_CipherInit_ex(opener.get(), nullptr, nullptr, nullptr, nonce.data(), 0) != 1 ||
        EVP_CipherUpdate(opener.get(), opened.data(), &length, sealed.data(), static_cast<int>(size)) != 1 ||
        EVP_CIPHER_CTX_ctrl(opener.get(), EVP_CTRL_AEAD_SET_TAG, 16, sealed.data() + size) != 1 ||
        EVP_CipherFinal_ex(opener.get(), opened.data() + length, &length) != 1) {
      give_up("EVP decrypt");
    }
    benchmark::DoNotOptimize(opened.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * (size - 1)));
}
BENCHMARK(BM_OpenSslSealOpen)->ArgsProduct({{std::begin(kPayloadSizes), std::end(kPayloadSizes)}});

// Ours in memory: sealed into a frame by one end's TransportState as native_send does, opened by
// native_open_frame with the other end's, as the frame pump does.
void BM_NativeSealOpen(benchmark::State& state) {
  const auto size = static_cast<std::size_t>(state.range(0));
  Responder responder;
  responder.keep_links(true);
  const auto nearby = nearby_with_peer(responder.port());
  auto sender = nt::native_initiate(*nearby, kPeerId);
  if (!sender) give_up("initiate: " + sender.error());
  nt::NativeLink receiver = responder.take_link();
  const nt::NativeDecrypt decrypt = decrypt_with(receiver.transport);
  Sealer sealer(std::string(size, 'p'));
  for (auto _ : state) {
    const std::string_view frame = sealer.seal(sender->transport);
    auto opened = nt::native_open_frame(decrypt, frame.substr(zarvi::base::kFrameHeaderSize));
    if (!opened) give_up("open: " + opened.error());
    benchmark::DoNotOptimize(opened->payload.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}
BENCHMARK(BM_NativeSealOpen)->ArgsProduct({{std::begin(kPayloadSizes), std::end(kPayloadSizes)}});

// One whole handshake per iteration, timed from the connect until the responder holds its link.
void BM_NativeHandshake(benchmark::State& state) {
  Responder responder;
  const auto nearby = nearby_with_peer(responder.port());
  std::vector<double> samples_us;
  for (auto _ : state) {
    const std::uint64_t before = responder.done().load();
    const auto start = Clock::now();
    auto link = nt::native_initiate(*nearby, kPeerId);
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
BENCHMARK(BM_NativeHandshake)->UseManualTime()->Unit(benchmark::kMicrosecond)->MinTime(2.0);

// Keeps the throughput and latency figures of the runs (the medians when repeated) for the summary.
class SummaryReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median") continue;
      const std::string& args = run.run_name.args;
      figures_[run.run_name.function_name + (args.empty() ? "" : "/" + args)] = run.counters;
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
  constexpr double kHandshakeTargetUs = 10'000;
  const auto row = [&](const std::string& name) { return reporter.figure(name, "bytes_per_second") / kMB; };

  std::printf("\n  (a) sealing + opening in memory, against OpenSSL EVP encrypt + decrypt (target >= %.2fx)\n",
              kTarget);
  std::printf("  %-10s %14s %14s %7s\n", "payload", "ours MB/s", "OpenSSL MB/s", "ratio");
  for (const std::int64_t size : kPayloadSizes) {
    const std::string arg = std::to_string(size);
    if (!reporter.has("BM_NativeSealOpen/" + arg) || !reporter.has("BM_OpenSslSealOpen/" + arg)) continue;
    const double ours = row("BM_NativeSealOpen/" + arg);
    const double openssl = row("BM_OpenSslSealOpen/" + arg);
    const double ratio = openssl > 0 ? ours / openssl : 0;
    std::printf("  %-10s %14.1f %14.1f %6.2fx  %s\n", (arg + " B").c_str(), ours, openssl, ratio,
                ratio >= kTarget ? "met" : "not met");
  }

  std::printf("\n  (b) end to end over loopback TCP: sealed frames against plain frames of the same size\n");
  std::printf("  %-10s %14s %14s %7s\n", "payload", "sealed MB/s", "plain MB/s", "ratio");
  for (const std::int64_t size : kPayloadSizes) {
    const std::string arg = std::to_string(size);
    if (!reporter.has("BM_NativeTransport/" + arg) || !reporter.has("BM_PlainFrames/" + arg)) continue;
    const double sealed = row("BM_NativeTransport/" + arg);
    const double plain = row("BM_PlainFrames/" + arg);
    std::printf("  %-10s %14.1f %14.1f %6.2fx\n", (arg + " B").c_str(), sealed, plain, plain > 0 ? sealed / plain : 0);
  }

  if (reporter.has("BM_NativeHandshake")) {
    const double median = reporter.figure("BM_NativeHandshake", "median_us");
    const double p95 = reporter.figure("BM_NativeHandshake", "p95_us");
    std::printf("\n  (c) handshake on loopback (connect, commitment, XX; until both ends hold their link)\n");
    std::printf("  median %8.0f us   p95 %8.0f us   target p95 < %.0f us (no frame waits for a delayed ACK): %s\n",
                median, p95, kHandshakeTargetUs, p95 < kHandshakeTargetUs ? "met" : "not met");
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
