// Two devices end to end, each a program with the real main dispatcher behind the stand-in page,
// its own home, XDG folders, runtime folder and X display, in two network namespaces joined by a
// veth pair: they make themselves visible, find each other, exchange an invite and open a native
// session, all through the page's calls. Device B is started while the test's thread is inside B's
// namespace, so the program and its web processes live there.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <stdexcept>
#include <thread>

#include "base/base64.h"
#include "base/unique_fd.h"
#include "e2e/gui_e2e_support.h"
#include "e2e/harness/selftest_app.h"
#include "support/wait_until.h"

namespace zarvi::e2e {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

// Runs `work` on this thread inside device B's namespace, then returns the thread to its own. On
// this long-lived thread and not a passing one: a child started by the harness dies with the thread
// that started it.
template <class Work>
auto in_b(Work work) -> decltype(work()) {
  const base::UniqueFd here(::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC));
  const char* path = std::getenv("ZARVI_PEER_NETNS");
  const base::UniqueFd there(path == nullptr ? -1 : ::open(path, O_RDONLY | O_CLOEXEC));
  if (!here.valid() || !there.valid() || ::setns(there.get(), CLONE_NEWNET) != 0) {
    throw std::runtime_error("cannot enter the namespace of device B (ZARVI_PEER_NETNS)");
  }
  struct Back {
    int fd;
    ~Back() {
      if (::setns(fd, CLONE_NEWNET) != 0) std::abort();  // the rest of the test would run in B
    }
  } back{here.get()};
  return work();
}

// True when the process lives in device B's namespace.
bool lives_in_b(pid_t pid) {
  struct stat process_ns {};
  struct stat b_ns {};
  const char* path = std::getenv("ZARVI_PEER_NETNS");
  return path != nullptr && ::stat(("/proc/" + std::to_string(pid) + "/ns/net").c_str(), &process_ns) == 0 &&
         ::stat(path, &b_ns) == 0 && process_ns.st_ino == b_ns.st_ino && process_ns.st_dev == b_ns.st_dev;
}

// The home's folders without its display: the device's own display is given apart.
std::vector<std::pair<std::string, std::string>> folders_of(const TestHome& home) {
  std::vector<std::pair<std::string, std::string>> env = home.environment();
  std::erase_if(env, [](const auto& entry) { return entry.first == "DISPLAY"; });
  return env;
}

Result<std::unique_ptr<SelftestApp>> start_device(const XvfbServer* display, const TestHome& home, const char* log) {
  return SelftestApp::start(display, {.args = {},
                                      .forward_console = false,
                                      .with_display = true,
                                      .stderr_file = home.root() / log,
                                      .env = folders_of(home)});
}

// Polls from the page until `found` picks something out of the answer, or the patience runs out.
json poll_until(SelftestApp& app, std::string_view command, const std::function<json(const json&)>& found) {
  json hit;
  (void)testing::wait_until(
      [&] {
        const Result<json> settled = invoke_settled(app, command, json::object());
        if (!settled) return true;  // the harness broke: nothing will be found
        if (settled->contains("resolved")) hit = found(settled->at("resolved"));
        return !hit.is_null();
      },
      kPatience, std::string(command) + " to answer what the test looks for", 100ms);
  return hit;
}

json resolved(const Result<json>& settled) {
  if (!settled) return {{"harness", settled.error()}};
  return settled->contains("resolved") ? settled->at("resolved") : *settled;
}

TEST(NearbyEndToEnd, TwoDevicesFindEachOtherExchangeAnInviteAndOpenANativeSession) {
  TestHome home_a;
  TestHome home_b;
  auto second_display = XvfbServer::start(home_b.root() / "xvfb.log");
  ASSERT_TRUE(second_display) << second_display.error();
  auto a = start_device(gui_display(), home_a, "a.stderr");
  ASSERT_TRUE(a) << a.error();
  auto b = in_b([&] { return start_device(second_display->get(), home_b, "b.stderr"); });
  ASSERT_TRUE(b) << b.error();
  SelftestApp& ann = **a;
  SelftestApp& bea = **b;
  ASSERT_TRUE(lives_in_b(bea.process().pid())) << bea.stderr_text();
  ASSERT_FALSE(lives_in_b(ann.process().pid()));
  const auto ann_loaded = ann.wait_loaded("main");
  ASSERT_TRUE(ann_loaded) << ann_loaded.error() << ann.stderr_text();
  const auto bea_loaded = bea.wait_loaded("main");
  ASSERT_TRUE(bea_loaded) << bea_loaded.error() << bea.stderr_text();

  for (auto [app, name] : {std::pair<SelftestApp*, const char*>{&ann, "Ann"}, {&bea, "Bea"}}) {
    EXPECT_EQ(resolved(invoke_settled(*app, "nearby_set_visible", {{"name", name}})), nullptr) << name;
    EXPECT_EQ(resolved(invoke_settled(*app, "nearby_browse", {{"on", true}})), nullptr) << name;
  }
  const auto peer_named = [](const char* name) {
    return [name](const json& snapshot) -> json {
      for (const json& peer : snapshot.at("peers")) {
        if (peer.value("name", "") == name) return peer;
      }
      return json();
    };
  };
  const json bea_seen = poll_until(ann, "nearby_poll", peer_named("Bea"));
  ASSERT_FALSE(bea_seen.is_null()) << "Ann never saw Bea";
  ASSERT_FALSE(poll_until(bea, "nearby_poll", peer_named("Ann")).is_null()) << "Bea never saw Ann";
  const std::string bea_id = bea_seen.at("id");

  // The invite: Ann's call settles once Bea's page has answered it.
  ASSERT_TRUE(ann.eval("window.__invite = window.__ZARVI__.invoke('nearby_exchange_invite', {peerId: " +
                       json(bea_id).dump() + ", token: 'from-ann'}).then(v => ({resolved: v}), e => ({rejected: e}));"
                       "return null;"));
  const json invite = poll_until(bea, "nearby_poll", [](const json& snapshot) -> json {
    return snapshot.at("invites").empty() ? json() : snapshot.at("invites").at(0);
  });
  ASSERT_FALSE(invite.is_null()) << "the invite never reached Bea";
  EXPECT_EQ(invite.value("token", ""), "from-ann");
  EXPECT_EQ(resolved(invoke_settled(bea, "nearby_send_reply",
                                    {{"exchangeId", invite.at("exchangeId")}, {"token", "from-bea"}})),
            nullptr);
  EXPECT_EQ(resolved(ann.eval("return await window.__invite;")), "from-bea");

  // The native session: Ann connects, Bea finds it inbound and adopts it; both see one plate.
  const json connected = resolved(invoke_settled(ann, "native_connect", {{"peerId", bea_id}}));
  ASSERT_TRUE(connected.contains("sessionId")) << connected;
  const json inbound = poll_until(bea, "native_poll_inbound", [](const json& sessions) -> json {
    return sessions.empty() ? json() : sessions.at(0);
  });
  ASSERT_FALSE(inbound.is_null()) << "Bea never saw the session";
  EXPECT_EQ(inbound.at("plateHex"), connected.at("plateHex"));
  EXPECT_EQ(connected.at("plateHex").get<std::string>().size(), 64u);
  const std::string ann_session = connected.at("sessionId");
  const std::string bea_session = inbound.at("sessionId");
  EXPECT_EQ(resolved(invoke_settled(bea, "native_adopt", {{"sessionId", bea_session}})), true);

  // One message each way.
  const auto send = [](SelftestApp& app, const std::string& session, const std::string& text) {
    return resolved(invoke_settled(app, "native_send",
                                   {{"sessionId", session}, {"lane", "ops"}, {"data", base::base64_encode(text)}}));
  };
  const auto received = [](SelftestApp& app, const std::string& session) {
    json messages;
    const bool arrived = testing::wait_until(
        [&] {
          messages = resolved(invoke_settled(app, "native_recv", {{"sessionId", session}}));
          return !messages.is_array() || !messages.empty();
        },
        kPatience, "native_recv to return a message", 100ms);
    return arrived ? messages : json();
  };
  EXPECT_EQ(send(ann, ann_session, "hello from ann"), nullptr);
  EXPECT_EQ(received(bea, bea_session), json::array({{{"lane", "ops"}, {"data", base::base64_encode("hello from ann")}}}));
  EXPECT_EQ(send(bea, bea_session, "hello from bea"), nullptr);
  EXPECT_EQ(received(ann, ann_session), json::array({{{"lane", "ops"}, {"data", base::base64_encode("hello from bea")}}}));
}

}  // namespace
}  // namespace zarvi::e2e
