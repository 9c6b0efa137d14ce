// The events of one browse and the channel that carries them from the responder's thread to the
// browse's reader.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/ip_address.h"
#include "nearby/mdns/service_description.h"

namespace zarvi::nearby::mdns {

struct ResolvedService {
  std::string full_name;
  std::uint16_t port = 0;
  std::vector<base::IpAddress> addresses;  // IPv4 first, then IPv6, each in the order learnt
  std::vector<TxtEntry> txt;               // in record order
  // The sender of the last response that carried its SRV record; nothing when that record was
  // cached before the browse began.
  std::optional<base::IpAddress> source{};

  // The value as text: nothing when the key is absent or the value is not valid UTF-8.
  [[nodiscard]] std::optional<std::string> txt_text(std::string_view key) const;

  friend bool operator==(const ResolvedService&, const ResolvedService&) = default;
};

struct RemovedService {
  std::string service_type;
  std::string full_name;

  friend bool operator==(const RemovedService&, const RemovedService&) = default;
};

struct OtherBrowseEvent {  // search started / service found / search stopped
  friend bool operator==(const OtherBrowseEvent&, const OtherBrowseEvent&) = default;
};

using BrowseEvent = std::variant<ResolvedService, RemovedService, OtherBrowseEvent>;

// The receiving end of one browse. The responder's thread pushes; the reader waits.
class BrowseEvents {
 public:
  // Waits for the next event; nothing once the responder has ended the stream (stop_browse ends it).
  [[nodiscard]] std::optional<BrowseEvent> next();
  // As next(), but also nothing when no event came before `timeout` passed.
  [[nodiscard]] std::optional<BrowseEvent> next_for(std::chrono::milliseconds timeout);
  // True once the stream has ended and every event before the end has been read.
  [[nodiscard]] bool ended();

  // The responder's side. A resolved event replaces one of the same service still waiting to be
  // read (only the latest state matters), and past kMaxQueuedEvents new events are dropped, so a
  // reader that stalls while the network changes fast costs bounded memory.
  static constexpr std::size_t kMaxQueuedEvents = 4096;
  void push(BrowseEvent event);
  void end();

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<BrowseEvent> queue_;
  bool ended_ = false;
};

}  // namespace zarvi::nearby::mdns
