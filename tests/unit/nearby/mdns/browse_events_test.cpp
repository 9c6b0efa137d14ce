// The channel of browse events: a stalled reader gets the latest state of each service, in order,
// and the end of the stream after what was queued before it.
#include <gtest/gtest.h>

#include <thread>

#include "nearby/mdns/browse_events.h"

namespace zarvi::nearby::mdns {
namespace {

ResolvedService resolved(std::string name, std::uint16_t port) {
  return {.full_name = std::move(name), .port = port, .addresses = {base::IpAddress::v4(10, 0, 0, 1)}, .txt = {}};
}

TEST(BrowseEvents, AWaitingResolvedEventIsReplacedByTheLatestOfTheSameService) {
  BrowseEvents events;
  events.push(resolved("x", 1));
  events.push(resolved("y", 1));
  events.push(resolved("x", 2));
  events.push(RemovedService{.service_type = "t", .full_name = "y"});
  events.push(resolved("y", 3));
  events.end();
  std::vector<BrowseEvent> seen;
  while (auto event = events.next()) seen.push_back(*event);
  EXPECT_EQ(seen, (std::vector<BrowseEvent>{resolved("x", 2), resolved("y", 1),
                                            RemovedService{.service_type = "t", .full_name = "y"}, resolved("y", 3)}));
  EXPECT_TRUE(events.ended());
}

TEST(BrowseEvents, NextWaitsForAnEventFromAnotherThread) {
  BrowseEvents events;
  std::thread pusher([&] { events.push(resolved("x", 1)); });
  auto event = events.next();
  pusher.join();
  ASSERT_TRUE(event);
  EXPECT_EQ(std::get<ResolvedService>(*event).full_name, "x");
  EXPECT_FALSE(events.next_for(std::chrono::milliseconds(1)));
  EXPECT_FALSE(events.ended());
}

}  // namespace
}  // namespace zarvi::nearby::mdns
