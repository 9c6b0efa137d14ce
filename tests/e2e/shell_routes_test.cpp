// The two roads of a command call: JSON calls as script messages with a reply, raw bodies (and
// every call while a popup shares the window's message handler) as a fetch to the app scheme.
// The page sees the same answers on both; only the token opens either; a popup's calls are its own.
#include "e2e/shell_e2e_test.h"

namespace zarvi::e2e {
namespace {

using nlohmann::json;

// An async function of a bridge (`z`) that makes one call per case and settles each into
// {resolved} or {rejected}; raw answers as their size and a checksum.
constexpr std::string_view kCallTable = R"JS(async (z) => {
  const settle = (promise) => promise.then((v) => {
    if (!(v instanceof ArrayBuffer)) return {resolved: v};
    const bytes = new Uint8Array(v);
    let sum = 0;
    for (const b of bytes) sum = (sum * 31 + b) % 1000000007;
    return {raw: bytes.length, sum};
  }, (e) => ({rejected: typeof e === "string" ? e : "not text: " + String(e)}));
  return [
    await settle(z.invoke("selftest_answer", {value: {a: [1, "ü ✓", null], b: 1.5, c: {}}})),
    await settle(z.invoke("selftest_answer", {})),
    await settle(z.invoke("selftest_answer", {error: "it failed: \"quoted\"\nsecond line"})),
    await settle(z.invoke("selftest_echo", 5)),
    await settle(z.invoke("selftest_echo_task", {n: 3})),
    await settle(z.invoke("selftest_headers", {}, {headers: {"X-File": "model part.onnx", "x-append": "true",
                                                              "content-type": "text/plain"}})),
    await settle(z.invoke("selftest_raw_answer", {size: 70000})),
    await settle(z.invoke("selftest_raw_answer", {size: 0})),
    await settle(z.invoke("selftest_raw_info", new Uint8Array([1, 2, 3]), {headers: {"x-file": "f"}})),
    await settle(z.invoke("nope")),
    await settle(z.invoke("")),
    await settle(z.invoke("selftest_drop")),
    await settle(z.invoke("selftest_throw")),
    await settle(z.invoke("plugin:selftest|ping")),
    await settle(z.invoke("plugin:fs|read_file", {path: "/etc/hostname"})),
    await settle(z.invoke("selftest_echo", () => 1)),
  ];
})JS";

// The helpers work in different windows: call_table runs in the window labelled opener, which the
// test must have opened and loaded first, while wait_windows idles in main, so its polling does
// not depend on a window that is coming or going.
class RoutesTest : public SharedAppTest {
 protected:
  // The bridge is given as a JavaScript expression and pasted in as the argument of the table
  // function. The result is an array with one settled entry per call, in the order of the table,
  // because each call is awaited before the next begins.
  json call_table(std::string_view bridge = "window.__ZARVI__") {
    return eval("return await (" + std::string(kCallTable) + ")(" + std::string(bridge) + ");", "opener");
  }

  // The labels must match in order as well as in content. A failed assertion in here ends only
  // this helper, and the calling test goes on.
  void wait_windows(const std::vector<std::string>& expected) {
    Result<std::vector<std::string>> labels = app_->window_labels();
    // Up to 400 rounds of 25 ms give the windows about ten seconds. The pause is a timer in the
    // main page, and an error from window_labels ends the loop at once.
    for (int i = 0; i < 400 && labels.has_value() && *labels != expected; ++i) {
      eval("await new Promise(r => setTimeout(r, 25)); return null;");
      labels = app_->window_labels();
    }
    ASSERT_TRUE(labels.has_value()) << labels.error();
    ASSERT_EQ(*labels, expected);
  }
};

// A sandbox with allow-scripts alone gives the frame an opaque origin. The frame posts an empty
// token, a token of the right length but all zeros, an object in place of the text, and a number.
// The doubled backslashes are needed because the template literal takes one away, and the frame's
// own script then reads the rest as line breaks.
TEST_F(RoutesTest, AMessageWithoutTheTokenFromAFrameOfAnotherOriginRunsNothingAndIsRefused) {
  const json result = eval(R"JS(
    const before = await window.__ZARVI__.invoke("selftest_count");
    const html = `<script>
      const post = (m) => window.webkit.messageHandlers.zarviIpc.postMessage(m)
          .then((v) => ({resolved: v}), (e) => ({rejected: String(e && e.message)}));
      (async () => {
        const results = [
          await post('\\n"selftest_count"\\n\\n{}'),
          await post("0".repeat(32) + '\\n"selftest_count"\\n\\n{}'),
          await post({t: "0".repeat(32), c: "selftest_count", a: "{}", h: []}),
          await post(42),
        ];
        parent.postMessage({bridge: typeof window.__ZARVI__, results}, "*");
      })();
    <\/script>`;
    const frame = document.createElement("iframe");
    frame.sandbox = "allow-scripts";
    frame.srcdoc = html;
    const report = new Promise((resolve) => addEventListener("message", (e) => resolve(e.data), {once: true}));
    document.body.appendChild(frame);
    const seen = await report;
    frame.remove();
    const after = await window.__ZARVI__.invoke("selftest_count");
    return {seen, ran: after - before - 1};
  )JS");
  // The same refusal is expected for all four messages, whether the token is empty or wrong or the
  // message is not text at all.
  const json refused = {{"rejected", "command call refused: no valid token"}};
  EXPECT_EQ(result["seen"]["bridge"], "undefined");
  EXPECT_EQ(result["seen"]["results"], json({refused, refused, refused, refused})) << result.dump();
  // The second count call counts itself, hence the minus one in the script: 5 before and 6 after
  // means that nothing else ran.
  EXPECT_EQ(result["ran"], 0);
}

TEST_F(RoutesTest, BothRoutesGiveTheSameAnswersAndAPopupsCallsAreItsOwn) {
  // The popups setting lets this window's page call window.open successfully later on. The answer
  // is kept for its webview id, which the echoed caller must carry.
  const json opened = request({{"op", "open"},
                               {"window", {{"label", "opener"}, {"url", "selftest/index.html"}, {"popups", true}}}});
  ASSERT_TRUE(app_->wait_loaded("opener").has_value());

  // This table, taken before any popup exists, is the reference for the two later ones. Entries
  // not checked singly below, such as 4, 8 and 9, are still held to it by the comparisons of whole
  // tables.
  const json by_message = call_table();
  // Indexing a constant JSON array past its end is undefined, so the size has to be settled before
  // the entries are read.
  ASSERT_EQ(by_message.size(), 16u) << by_message.dump();
  EXPECT_EQ(by_message[0], json::parse(R"({"resolved": {"a": [1, "ü ✓", null], "b": 1.5, "c": {}}})"));
  EXPECT_EQ(by_message[1], json::parse(R"({"resolved": null})"));
  EXPECT_EQ(by_message[2], json({{"rejected", "it failed: \"quoted\"\nsecond line"}}));
  // The arguments need not be an object; a bare number reaches the command as it is.
  EXPECT_EQ(by_message[3]["resolved"]["args"], 5);
  EXPECT_EQ(by_message[3]["resolved"]["caller"]["window"], "opener");
  EXPECT_EQ(by_message[3]["resolved"]["caller"]["webviewId"], opened["webviewId"]);
  EXPECT_EQ(by_message[5]["resolved"]["x-file"], "model part.onnx");
  EXPECT_EQ(by_message[5]["resolved"]["x-append"], "true");
  // The call asked for text/plain, yet the command sees the type of the JSON body, while the
  // page's other headers arrive under lower-case names.
  EXPECT_EQ(by_message[5]["resolved"]["content-type"], "application/json");
  // The token is used up on the way and is not shown to the command among its headers.
  EXPECT_FALSE(by_message[5]["resolved"].contains("zarvi-ipc-token"));
  // Only the length is checked here. The checksum counts when whole tables are compared, and it
  // depends on the order of the bytes: 1, 2 gives 1 * 31 + 2 = 33, but 2, 1 gives 63.
  EXPECT_EQ(by_message[6]["raw"], 70000);
  // An empty raw answer is still an ArrayBuffer and does not turn into null; the sum stays at its
  // starting value.
  EXPECT_EQ(by_message[7], json::parse(R"({"raw": 0, "sum": 0})"));
  EXPECT_EQ(by_message[10], json({{"rejected", "command call without a valid command name"}}));
  EXPECT_EQ(by_message[11], json({{"rejected", "internal error: the command ended without an answer"}}));
  // A function has no JSON form, so the call is rejected and does not run with missing arguments.
  EXPECT_EQ(by_message[15], json({{"rejected", "the arguments of command selftest_echo are not valid JSON"}}));

  // While a popup shares the opener's message handler, the opener's calls take the fetch route.
  EXPECT_EQ(eval("window.__p = window.open('about:blank'); return window.__p !== null;", "opener"), true);
  // The popup must be in the list before the next table is taken, or some calls could still go by
  // message.
  wait_windows({"main", "opener", "opener-popup"});
  const json by_fetch = call_table();
  // Equality of the whole tables also covers the caller and the headers that the commands saw, so
  // a command cannot tell the routes apart by them.
  EXPECT_EQ(by_fetch, by_message);

  // The popup calls as itself, although its page could post to the opener's handler; a message
  // it posts there with the token it can take from its own bridge runs nothing.
  const json popup = eval(R"JS(
    const p = window.__p;
    let stolen = null;
    const set = p.Headers.prototype.set;
    p.Headers.prototype.set = function (name, value) {
      if (name === "zarvi-ipc-token") stolen = value;
      return set.call(this, name, value);
    };
    const echoed = await p.__ZARVI__.invoke("selftest_echo", {from: "popup"});
    p.Headers.prototype.set = set;
    const before = await window.__ZARVI__.invoke("selftest_count");
    const posted = await p.webkit.messageHandlers.zarviIpc.postMessage(stolen + '\n"selftest_count"\n\n{}');
    const after = await window.__ZARVI__.invoke("selftest_count");
    window.__stolen = stolen;
    return {caller: echoed.caller, stolen: typeof stolen === "string" && stolen.length === 32,
            posted, ran: after - before - 1};
  )JS", "opener");
  const json windows = request({{"op", "windows"}});
  EXPECT_EQ(popup["caller"]["window"], "opener-popup");
  // Windows are listed in creation order: main is 0, opener is 1 and the popup is 2.
  EXPECT_EQ(popup["caller"]["webviewId"], windows[2]["webviewId"]);
  // Without a captured token of 32 characters the post would fail for want of a token, and the
  // next two checks would say nothing about the popup.
  EXPECT_EQ(popup["stolen"], true);
  EXPECT_EQ(popup["posted"], ">") << "the handler took a message while a popup could have posted it";
  EXPECT_EQ(popup["ran"], 0);

  // Once the popup is gone, the handler takes the opener's messages again.
  eval("window.__p.close(); return null;", "opener");
  wait_windows({"main", "opener"});
  // The popup can leave the window list before the handler takes messages again, so a reply of ">"
  // is retried for about five seconds. The token is the one captured from the popup's bridge: that
  // it works now shows that the earlier message was turned down because of the popup and not
  // because of its token.
  const json taken = eval(R"JS(
    const post = () => window.webkit.messageHandlers.zarviIpc.postMessage(
        window.__stolen + '\n"selftest_answer"\n\n{"value": 1}');
    let reply = await post();
    for (let i = 0; i < 200 && reply === ">"; i++) {
      await new Promise((r) => setTimeout(r, 25));
      reply = await post();
    }
    return reply;
  )JS", "opener");
  // A command that succeeds replies with "=" followed by its answer as JSON.
  EXPECT_EQ(taken, "=1");
  EXPECT_EQ(call_table(), by_message);
}

TEST_F(RoutesTest, LateAnswersOnEitherRouteGoNowhere) {
  request({{"op", "open"}, {"window", {{"label", "brief"}, {"url", "selftest/index.html"}}}});
  ASSERT_TRUE(app_->wait_loaded("brief").has_value());
  // The first call has JSON arguments and the second a raw body, so one answer is pending on each
  // route. Neither is awaited, since the script would then not return before the release.
  eval(R"JS(
    window.__ZARVI__.invoke("selftest_hold");
    window.__ZARVI__.invoke("selftest_hold", new Uint8Array([1]));
    return null;
  )JS", "brief");
  // Both commands must be holding their answers before the window is destroyed; otherwise a call
  // might vanish before it had run.
  ASSERT_TRUE(app_->wait_event("held").has_value());
  ASSERT_TRUE(app_->wait_event("held").has_value());
  request({{"op", "destroy"}, {"label", "brief"}});
  // The count of 2 shows that both answers were still held after their window had gone, and were
  // released with nobody to receive them.
  EXPECT_EQ(request({{"op", "release"}}), 2);
  // The main window must still get its own answer after that.
  EXPECT_EQ(eval("return (await window.__ZARVI__.invoke('selftest_answer', {value: 42}));"), 42);
}

}  // namespace
}  // namespace zarvi::e2e
