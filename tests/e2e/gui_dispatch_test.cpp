// The main command dispatcher through the real IPC: calls from the page of "main" and of another
// window, with names and arguments at the edges, as the page's invoke() sees the answers.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "e2e/gui_e2e_support.h"
#include "e2e/harness/selftest_app.h"
#include "native_transport/native_listener.h"
#include "native_transport/native_session_commands.h"
#include "native_transport/native_sessions.h"
#include "platform/net/tcp_listener.h"
#include "support/wait_until.h"

namespace zarvi::e2e {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

TEST(GuiDispatch, AnswersEachCallAsTheTableSays) {
  TestHome home;
  write_file(home.root() / "given" / "hi.txt", "hi");
  write_file(home.root() / "never" / "other.txt", "secret");
  const std::string delivered = fs::canonical(home.root() / "given" / "hi.txt").string();
  const std::string undelivered = fs::canonical(home.root() / "never" / "other.txt").string();

  auto app = SelftestApp::start(gui_display(), {.args = {delivered}, .forward_console = false, .with_display = true,
                                                .stderr_file = home.root() / "dispatch.stderr"});
  ASSERT_TRUE(app.has_value()) << app.error();
  ASSERT_TRUE((*app)->wait_loaded("main").has_value());
  ASSERT_TRUE((*app)->wait_loaded("other").has_value());

  const std::string read_args = "`path` for command `desktop_read_file`: ";
  const SettledCall calls[] = {
      // The window comes first, before the name is even looked at.
      {"other", "desktop_poll_events", json::object(), {{"rejected", "Application commands belong to the main window"}}},
      {"other", "no_such_command", json::object(), {{"rejected", "Application commands belong to the main window"}}},
      // Names match exactly.
      {"main", "Desktop_poll_events", json::object(), {{"rejected", "Command Desktop_poll_events not found"}}},
      {"main", "desktop_poll_events ", json::object(), {{"rejected", "Command desktop_poll_events  not found"}}},
      // Arguments: missing, null, ill-typed.
      {"main", "desktop_read_file", json::object(),
       {{"rejected", "invalid args " + read_args + "command desktop_read_file missing required key path"}}},
      {"main", "desktop_read_file", {{"path", nullptr}},
       {{"rejected", "invalid args " + read_args + "invalid type: null, expected a string"}}},
      {"main", "desktop_read_file", {{"path", 7}},
       {{"rejected", "invalid args " + read_args + "invalid type: integer `7`, expected a string"}}},
      // Only what the desktop delivered can be read, under the path comparison.
      {"main", "desktop_read_file", {{"path", undelivered}}, {{"rejected", "path was not delivered by the desktop"}}},
      {"main", "desktop_read_file", {{"path", delivered}}, {{"resolved", {104, 105}}}},
      {"main", "desktop_read_file", {{"path", fs::path(delivered).parent_path().string() + "//./hi.txt"}},
       {{"resolved", {104, 105}}}},
  };
  expect_settled(**app, calls);

  // The page's own polling may have taken the launch's event already; the answer is an array
  // either way, and the next poll finds the queue empty.
  const auto polled = (*app)->eval(
      "const a = await window.__ZARVI__.invoke('desktop_poll_events', {});"
      "const b = await window.__ZARVI__.invoke('desktop_poll_events', {}); return [Array.isArray(a), b];");
  ASSERT_TRUE(polled.has_value()) << polled.error();
  EXPECT_EQ(*polled, json::parse("[true, []]"));
}

// Every row of the main window's table is reached by its name through the real dispatcher: each
// call gets its row's own answer (mostly an argument error; no-argument rows run) and none is
// "not found". A "not found" answer is given at once, so a row still working after two seconds
// has been reached.
TEST(GuiDispatch, EveryRowNameReachesItsEntry) {
  TestHome home;
  auto app = SelftestApp::start(gui_display(), {.args = {}, .forward_console = false, .with_display = true,
                                                .stderr_file = home.root() / "rows.stderr"});
  ASSERT_TRUE(app.has_value()) << app.error();
  ASSERT_TRUE((*app)->wait_loaded("main").has_value());

  const auto answered = (*app)->eval(
      "const names = await window.__ZARVI__.invoke('gui_test_command_names', {});"
      "const answers = {};"
      "for (const name of [...names, 'no_such']) {"
      "  answers[name] = await Promise.race(["
      "    window.__ZARVI__.invoke(name, {unexpected: true}).then(() => 'resolved', (m) => 'rejected ' + m),"
      "    new Promise((r) => setTimeout(() => r('still working'), 2000))]);"
      "}"
      "return [names, answers];");
  ASSERT_TRUE(answered.has_value()) << answered.error();
  const json& names = (*answered)[0];
  const json& answers = (*answered)[1];
  ASSERT_FALSE(names.empty());
  for (const json& name : names) {
    const std::string text = answers.at(name.get<std::string>()).get<std::string>();
    EXPECT_NE(text, "rejected Command " + name.get<std::string>() + " not found") << name;
  }
  EXPECT_EQ(answers.at("no_such"), "rejected Command no_such not found");
}

// A delivered file that is slow to read (here a read held until the test lets it go) holds
// neither the window nor the other commands: a cheap call made after it is answered first.
TEST(GuiDispatch, ASlowFileReadDoesNotHoldBackLaterCommands) {
  TestHome home;
  const fs::path file = home.root() / "given" / "slow.bin";
  write_file(file, "hi");
  const std::string delivered = fs::canonical(file).string();
  const fs::path gate = home.root() / "let-reads-go";
  auto app = SelftestApp::start(gui_display(), {.args = {delivered},
                                                .forward_console = false,
                                                .with_display = true,
                                                .stderr_file = home.root() / "slow-read.stderr",
                                                .env = {{"ZARVI_E2E_HOLD_READS", gate.string()}}});
  ASSERT_TRUE(app.has_value()) << app.error();
  ASSERT_TRUE((*app)->wait_loaded("main").has_value());

  const auto first =
      (*app)->eval(slow_command_then_poll("__slowOrder", "desktop_read_file", {{"path", delivered}}, "read", 0));
  ASSERT_TRUE(first.has_value()) << first.error();
  EXPECT_EQ(*first, json::parse(R"(["poll"])"));

  // Now the read may go on, and it ends with the file's content.
  write_file(gate, "");
  const auto both = (*app)->eval(
      "while (window.__slowOrder.length < 2) await new Promise(r => setTimeout(r, 10));"
      "return window.__slowOrder;");
  ASSERT_TRUE(both.has_value()) << both.error();
  EXPECT_EQ(*both, json::parse(R"(["poll", {"read": [104, 105]}])"));
}

Result<std::unique_ptr<SelftestApp>> start_with_peer(const TestHome& home, std::uint16_t transport_port,
                                                     const char* log) {
  return SelftestApp::start(gui_display(), {.args = {},
                                            .forward_console = false,
                                            .with_display = true,
                                            .stderr_file = home.root() / log,
                                            .env = {{"ZARVI_E2E_NEARBY_PEER", "desk " + std::to_string(transport_port)}}});
}

// A peer that takes the connection and never answers the handshake holds only that command: a
// cheap call made after it is answered first.
TEST(GuiDispatch, AConnectWaitingOnItsPeerDoesNotHoldBackLaterCommands) {
  TestHome home;
  // Connections wait in the listener's backlog, never accepted: the handshake's answer never comes.
  auto bound = platform::net::TcpListener::bind(platform::net::ListenOn::Loopback, 0);
  ASSERT_TRUE(bound.has_value()) << bound.error();
  std::optional<platform::net::TcpListener> silent(std::move(*bound));
  auto app = start_with_peer(home, silent->port(), "silent-peer.stderr");
  ASSERT_TRUE(app.has_value()) << app.error();
  ASSERT_TRUE((*app)->wait_loaded("main").has_value());

  const auto first =
      (*app)->eval(slow_command_then_poll("__connectOrder", "native_connect", {{"peerId", "desk"}}, "connected", 300));
  ASSERT_TRUE(first.has_value()) << first.error();
  EXPECT_EQ(*first, json::parse(R"(["poll"])"));

  // The peer goes away: the waiting connection is reset and the connect fails with the system's text.
  silent.reset();
  const auto both = (*app)->eval(
      "while (window.__connectOrder.length < 2) await new Promise(r => setTimeout(r, 10));"
      "return [window.__connectOrder[0], typeof window.__connectOrder[1].failed];");
  ASSERT_TRUE(both.has_value()) << both.error();
  EXPECT_EQ(*both, json::parse(R"(["poll", "string"])"));
}

// Sends the page does not wait for, then a close: every one reaches the peer, in the order called.
TEST(GuiDispatch, UnawaitedSendsAndTheCloseAfterThemReachThePeerInOrder) {
  TestHome home;
  native_transport::NativeEnvironment environment;
  environment.listen_on = platform::net::ListenOn::Loopback;
  const auto peer = native_transport::NativeSessions::create(environment);
  const auto port = native_transport::native_listen(peer);
  ASSERT_TRUE(port.has_value()) << port.error();
  auto app = start_with_peer(home, *port, "ordered-sends.stderr");
  ASSERT_TRUE(app.has_value()) << app.error();
  ASSERT_TRUE((*app)->wait_loaded("main").has_value());

  constexpr int kSends = 200;
  const auto page = (*app)->eval(
      "const invoke = window.__ZARVI__.invoke;"
      "const c = await invoke('native_connect', {peerId: 'desk'});"
      "const sends = [];"
      "for (let i = 0; i < " + std::to_string(kSends) + "; i++)"
      "  sends.push(invoke('native_send', {sessionId: c.sessionId, lane: 'ops', data: btoa(String(i))}));"
      "const closed = await invoke('native_close', {sessionId: c.sessionId});"
      "const answers = await Promise.all(sends);"
      "return {plate: c.plateHex, closed, allNull: answers.every(a => a === null)};");
  ASSERT_TRUE(page.has_value()) << page.error();
  EXPECT_EQ(page->at("closed"), nullptr);
  EXPECT_EQ(page->at("allNull"), true);
  const std::string plate = page->at("plate").get<std::string>();

  std::vector<std::string> expected;
  for (int i = 0; i < kSends; ++i) expected.push_back(std::to_string(i));
  std::vector<std::string> received;
  std::string id;
  std::optional<std::string> unreadable;
  (void)testing::wait_until(
      [&] {
        for (const auto& inbound : native_transport::native_poll_inbound(*peer)) {
          if (inbound.plate_hex == plate) id = inbound.session_id;
        }
        if (!id.empty()) {
          auto messages = native_transport::native_recv(*peer, id);
          if (!messages) {
            unreadable = messages.error();
            return true;
          }
          for (const auto& message : *messages) received.push_back(message.payload);
        }
        return received.size() >= expected.size();
      },
      kPatience, "the peer to receive every send", std::chrono::milliseconds(10));
  ASSERT_FALSE(unreadable.has_value()) << *unreadable;
  EXPECT_EQ(received, expected);
}

}  // namespace
}  // namespace zarvi::e2e
