// The OAuth sign-in commands from the page of the main window, through the real dispatcher and
// IPC: the authorization address reaches a recording xdg-open, and a listen and a wait complete
// with a real TCP client standing in for the browser's redirect.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <chrono>
#include <string>
#include <vector>

#include "base/unique_fd.h"
#include "e2e/gui_e2e_support.h"
#include "e2e/harness/selftest_app.h"
#include "support/recording_xdg_open.h"

namespace zarvi::e2e {
namespace {

using nlohmann::json;

// One call and the whole answer it must settle to; the JSON is compared exactly, so a changed word
// in a rejection message fails the row.
struct Case {
  const char* command;
  json args;
  json expected;  // {"resolved": …} or {"rejected": …}
};

// Rows run in order against one running app, so state left by one is seen by the next. A call that
// cannot be made ends the table, but the ASSERT returns only from this helper and the calling test
// goes on; a wrong answer is noted and the next row still runs.
void expect_answers(SelftestApp& app, const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " " + c.args.dump());
    const auto settled = invoke_settled(app, c.command, c.args);
    ASSERT_TRUE(settled.has_value()) << settled.error();
    EXPECT_EQ(*settled, c.expected);
  }
}

// The browser's side of the redirect: sends one request and reads the reply to its end.
std::string browser_request(std::uint16_t port, const std::string& request) {
  base::UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Every connect failure gives this same word, whatever errno says; the check that the listener
  // is gone compares against it.
  if (::connect(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return "refused";
  (void)::send(fd.get(), request.data(), request.size(), MSG_NOSIGNAL);
  std::string reply;
  char buffer[1024];
  // The end of the reply is the server closing the connection, so this blocks for as long as the
  // server keeps it open. A reply may come in pieces: 1500 bytes need at least two rounds with
  // this buffer. An error also ends the loop, with what has arrived so far.
  for (ssize_t n; (n = ::recv(fd.get(), buffer, sizeof buffer, 0)) > 0;) reply.append(buffer, static_cast<std::size_t>(n));
  return reply;
}

// Each test gets its own app process and its own recorder, so no listener or recorded call carries
// over from another test.
class GuiOauth : public ::testing::Test {
 protected:
  void SetUp() override {
    auto app = SelftestApp::start(gui_display(), {.args = {}, .forward_console = false, .with_display = true,
                                                  .stderr_file = home_.root() / "oauth.stderr",
                                                  .env = {{"PATH", xdg_open_.path_with_bin_first()}}});
    ASSERT_TRUE(app.has_value()) << app.error();
    app_ = std::move(*app);
    // Commands are invoked from the page's script, so the page must be loaded before the first
    // one.
    ASSERT_TRUE(app_->wait_loaded("main").has_value());
  }

  // Members are destroyed in reverse order: the app goes first, while the recorder on its PATH and
  // the folder holding its stderr file still exist.
  TestHome home_;
  testing::RecordingXdgOpen xdg_open_;
  std::unique_ptr<SelftestApp> app_;
};

TEST_F(GuiOauth, OpenHandsTheSerialisedHttpsAddressToTheDefaultHandler) {
  const std::string raw_args = "invalid args `raw` for command `oauth_open`: ";
  // The rows move from argument extraction (missing key, wrong type) to the checks on the address
  // itself, and end with the one accepted address.
  expect_answers(*app_, {
      {"oauth_open", json::object(), {{"rejected", raw_args + "command oauth_open missing required key raw"}}},
      {"oauth_open", {{"raw", 7}}, {{"rejected", raw_args + "invalid type: integer `7`, expected a string"}}},
      {"oauth_open", {{"raw", "no address"}}, {{"rejected", "invalid authorization URL"}}},
      {"oauth_open", {{"raw", "http://auth.example/authorize"}}, {{"rejected", "authorization URL must be https"}}},
      {"oauth_open", {{"raw", "https://me:pw@auth.example/"}},
       {{"rejected", "authorization URL must not contain credentials"}}},
      {"oauth_open", {{"raw", "HTTPS://Auth.Example/authorize?state=a b&x=%41"}}, {{"resolved", nullptr}}},
  });
  // Only the accepted call reached the handler, with the parser's serialisation as one argument.
  const auto calls = xdg_open_.wait_for_calls(1, std::chrono::seconds(30));
  // Scheme and host come out in lower case and the space in the state becomes %20, while %41 stays
  // as written and is not decoded to "A". Comparing the whole list also catches a call made for a
  // rejected row.
  EXPECT_EQ(calls, std::vector<std::string>{"https://auth.example/authorize?state=a%20b&x=%41"});
}

TEST_F(GuiOauth, ListenAndWaitCompleteWithTheRedirectsQuery) {
  const std::string port_args = "invalid args `port` for command `oauth_wait`: ";
  const std::string timeout_args = "invalid args `timeoutMs` for command `oauth_wait`: ";
  const std::string ports_args = "invalid args `ports` for command `oauth_listen`: ";
  // 65536 is one more than a u16 holds, so a single bad entry rejects the whole list. The last row
  // has valid arguments and fails only at the listener lookup: a wait never opens a port itself.
  expect_answers(*app_, {
      {"oauth_listen", {{"ports", "5000"}},
       {{"rejected", ports_args + "invalid type: string \"5000\", expected a sequence"}}},
      {"oauth_listen", {{"ports", {1, 65536}}},
       {{"rejected", ports_args + "invalid value: integer `65536`, expected u16"}}},
      {"oauth_wait", {{"timeoutMs", 1000}}, {{"rejected", port_args + "command oauth_wait missing required key port"}}},
      {"oauth_wait", {{"port", 1}}, {{"rejected", timeout_args + "command oauth_wait missing required key timeoutMs"}}},
      {"oauth_wait", {{"port", 1}, {"timeoutMs", -1}},
       {{"rejected", timeout_args + "invalid value: integer `-1`, expected u64"}}},
      {"oauth_wait", {{"port", 1}, {"timeoutMs", 1000}},
       {{"rejected", "no listener on that port (oauth_listen first)"}}},
  });

  // Null is accepted for the ports, and the answer names the port to use from here on.
  const auto listened = invoke_settled(*app_, "oauth_listen", {{"ports", nullptr}});
  ASSERT_TRUE(listened.has_value()) << listened.error();
  ASSERT_TRUE(listened->contains("resolved")) << listened->dump();
  const std::uint16_t port = listened->at("resolved").get<std::uint16_t>();

  // The page starts the wait and goes on; the browser's redirect arrives later.
  const auto started = app_->eval("window.__oauthWait = window.__ZARVI__.invoke('oauth_wait', {port: " +
                                  std::to_string(port) +
                                  ", timeoutMs: 60000}).then(v => ({resolved: v}), e => ({rejected: e}));"
                                  "return null;");
  // This shows only that the script ran. A wait that was rejected is kept as a value in the
  // promise and shows up when it is awaited below.
  ASSERT_TRUE(started.has_value()) << started.error();
  // A request for another path is answered with 404 and must not complete the wait, or the
  // redirect after it would find no listener.
  const std::string reply = browser_request(port, "GET /favicon.ico HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
  EXPECT_TRUE(reply.starts_with("HTTP/1.1 404 Not Found\r\n")) << reply;
  const std::string page = browser_request(port, "GET /oauth-return?code=x%2By&state=s HTTP/1.1\r\n\r\n");
  EXPECT_TRUE(page.starts_with("HTTP/1.1 200 OK\r\n")) << page;
  EXPECT_TRUE(page.ends_with("return to Zarvi.</p>")) << page;

  const auto waited = app_->eval("return await window.__oauthWait;");
  ASSERT_TRUE(waited.has_value()) << waited.error();
  // The query is handed over undecoded: %2B is still there, so the page can tell an encoded plus
  // from a space.
  EXPECT_EQ(*waited, (json{{"resolved", "code=x%2By&state=s"}}));
  // The wait took the listener: it is neither recorded nor open any more.
  EXPECT_EQ(browser_request(port, "GET /?again HTTP/1.1\r\n\r\n"), "refused");
  expect_answers(*app_, {{"oauth_wait",
                          {{"port", port}, {"timeoutMs", 1000}},
                          {{"rejected", "no listener on that port (oauth_listen first)"}}}});
}

}  // namespace
}  // namespace zarvi::e2e
