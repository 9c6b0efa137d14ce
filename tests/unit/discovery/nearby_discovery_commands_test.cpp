// The discovery commands as the dispatcher runs them, where no mDNS responder can be had: argument
// errors, answers, what a failed advert or browse leaves behind, and that hiding never makes a
// responder. The exchange listener is bound on loopback only; nothing multicasts here.
#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <string>

#include "discovery/nearby_discovery_browse.h"
#include "discovery/nearby_discovery_commands.h"
#include "discovery/nearby_visibility.h"
#include "native_transport/native_sessions.h"
#include "nearby/nearby_test_hook.h"

namespace zarvi::discovery {
namespace {

namespace mdns = nearby::mdns;
namespace test_hook = nearby::test_hook;
using nearby::Nearby;

using nlohmann::json;

// The factory hands out copies of the shared counter, so a test can still read the number of
// attempts from its own const NoResponder after the closure has been moved into NearbyDiscovery.
struct NoResponder {
  std::shared_ptr<int> attempts = std::make_shared<int>(0);
  [[nodiscard]] ResponderFactory factory() const {
    return [attempts = attempts]() -> Result<std::shared_ptr<mdns::Responder>> {
      ++*attempts;
      return fail("no multicast socket opened");
    };
  }
};

// Each call creates a new Nearby, so a poisoned state or a bound listener in one test doesn't
// reach another. The caller keeps the NoResponder if it wants to read the count later.
std::shared_ptr<NearbyDiscovery> discovery_without_mdns(const NoResponder& responder) {
  return NearbyDiscovery::create(Nearby::create(), {.create_responder = responder.factory(),
                                                    .native_sessions = native_transport::NativeSessions::create(),
                                                    .exchange_listen_on = platform::net::ListenOn::Loopback});
}

// {"resolved": value} or {"rejected": message}, as the page's invoke() settles.
json run(void (*entry)(NearbyDiscovery&, shell::Invocation&), NearbyDiscovery& discovery, const std::string& command,
         json args) {
  // std::promise can't be copied, so the reply callback captures a shared pointer to it, which
  // keeps the callback itself copyable. A second answer from the same command would make set_value
  // throw.
  auto promise = std::make_shared<std::promise<shell::Reply>>();
  std::future<shell::Reply> future = promise->get_future();
  shell::Invocation call(command, shell::Caller{.window_label = "main", .webview_label = "main"}, std::move(args), {},
                         shell::Responder([promise](shell::Reply reply) { promise->set_value(std::move(reply)); }));
  entry(discovery, call);
  // Blocks until the command has replied, whether it does so inside entry() or later. The local
  // promise stays alive meanwhile, so a reply that never came would hang here rather than throw.
  const shell::Reply reply = future.get();
  // Error text is taken as it stands, while a successful reply must be valid JSON. A command with
  // nothing to return therefore compares equal to {"resolved": null}.
  if (reply.kind == shell::ReplyKind::Error) return {{"rejected", reply.text}};
  return {{"resolved", json::parse(reply.text)}};
}

std::string args_error(const std::string& key, const std::string& command, const std::string& reason) {
  return "invalid args `" + key + "` for command `" + command + "`: " + reason;
}

TEST(NearbyDiscoveryCommands, AnswerAsThePageReceivesThem) {
  const NoResponder responder;
  const auto discovery = discovery_without_mdns(responder);
  const json unavailable = {{"rejected", "mDNS unavailable: no multicast socket opened"}};
  struct Case {
    const char* command;
    void (*entry)(NearbyDiscovery&, shell::Invocation&);
    json args;
    json expected;
  };
  // The order matters: the first four rows carry valid arguments and are picked by index again
  // below. The JSON library reads {{"on", false}} as the object {"on": false}, not as a nested
  // array.
  const Case cases[] = {
      {"nearby_hide", nearby_hide_command, json::object(), {{"resolved", nullptr}}},
      {"nearby_browse", nearby_browse_command, {{"on", false}}, {{"resolved", nullptr}}},
      {"nearby_set_visible", nearby_set_visible_command, {{"name", "Ann"}}, unavailable},
      {"nearby_browse", nearby_browse_command, {{"on", true}}, unavailable},
      {"nearby_set_visible", nearby_set_visible_command, json::object(),
       {{"rejected", args_error("name", "nearby_set_visible", "command nearby_set_visible missing required key name")}}},
      {"nearby_set_visible", nearby_set_visible_command, {{"name", 5}},
       {{"rejected", args_error("name", "nearby_set_visible", "invalid type: integer `5`, expected a string")}}},
      {"nearby_browse", nearby_browse_command, json::object(),
       {{"rejected", args_error("on", "nearby_browse", "command nearby_browse missing required key on")}}},
      {"nearby_browse", nearby_browse_command, {{"on", "yes"}},
       {{"rejected", args_error("on", "nearby_browse", "invalid type: string \"yes\", expected a boolean")}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " " + c.args.dump());
    EXPECT_EQ(run(c.entry, *discovery, c.command, c.args), c.expected);
  }

  // Hiding and switching browsing off resolved above; with the state poisoned they are rejected
  // too, and the two calls that failed for want of mDNS now give the poison error instead.
  test_hook::poison(*discovery->nearby());
  for (const Case& c : {cases[0], cases[1], cases[2], cases[3]}) {
    EXPECT_EQ(run(c.entry, *discovery, c.command, c.args), json({{"rejected", "nearby state poisoned"}})) << c.command;
  }
}

TEST(NearbyDiscoveryCommands, WithoutMdnsTheExchangeListenerStaysAndNothingElseChanges) {
  const NoResponder responder;
  const auto discovery = discovery_without_mdns(responder);
  Nearby& nearby = *discovery->nearby();

  EXPECT_EQ(nearby_set_visible(*discovery, "Ann"), Result<void>(fail("mDNS unavailable: no multicast socket opened")));
  // The port is there although the call failed, so a missing responder doesn't undo the listener.
  // The lock is a temporary that is released at the end of this statement, before the next command
  // needs the state.
  const auto port = (*nearby.lock())->exchange_port;
  ASSERT_TRUE(port);
  EXPECT_EQ(nearby_set_visible(*discovery, "Ann").error(), "mDNS unavailable: no multicast socket opened");
  EXPECT_EQ(nearby_browse(*discovery, Browsing::On).error(), "mDNS unavailable: no multicast socket opened");
  EXPECT_EQ(*responder.attempts, 3);  // no responder is kept, so each call tries again

  // This guard is held to the end of the test, so no further command may be called below. The
  // unchanged port shows that the second attempt reused the listener instead of binding another.
  auto state = nearby.lock();
  EXPECT_EQ((*state)->exchange_port, port);
  EXPECT_FALSE((*state)->visible);
  EXPECT_FALSE((*state)->instance);
  EXPECT_FALSE((*state)->browsing);
}

// Both switching-off calls succeed on a discovery that was never switched on, and the attempt
// count of 0 proves that the factory wasn't even asked.
TEST(NearbyDiscoveryCommands, HidingBeforeAnyAdvertMakesNoResponder) {
  const NoResponder responder;
  const auto discovery = discovery_without_mdns(responder);
  EXPECT_TRUE(nearby_hide(*discovery));
  EXPECT_TRUE(nearby_browse(*discovery, Browsing::Off));
  EXPECT_EQ(*responder.attempts, 0);
  // Kept in a named variable because existing_responder takes the locked state, so the guard must
  // outlive that call.
  auto state = discovery->nearby()->lock();
  EXPECT_FALSE((*state)->visible);
  EXPECT_FALSE((*state)->exchange_port);
  EXPECT_FALSE(discovery->existing_responder(*state));
}

}  // namespace
}  // namespace zarvi::discovery
