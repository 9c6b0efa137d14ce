// Command calls count only with the per-process token, which only frames of the app origin get.
#include <algorithm>
#include <string>
#include <vector>

#include "e2e/shell_e2e_test.h"
#include "support/page_server.h"

namespace zarvi::e2e {
namespace {

using nlohmann::json;

// The tests judge by how far selftest_count moves between two calls and not by a fixed value,
// because the program is shared and its counter carries over from one test to the next.
class TokenTest : public SharedAppTest {};

TEST_F(TokenTest, ARequestWithoutTheTokenIsRefusedAndRunsNothing) {
  // Three requests are made past the bridge: a POST with no token, a POST with a token of the
  // right length but all zeros, and a plain GET without one.
  const json result = eval(R"JS(
    const call = (headers) => fetch('/__zarvi/ipc/selftest_count',
        {method: 'POST', headers: Object.assign({'content-type': 'application/json'}, headers), body: '{}'});
    const before = await window.__ZARVI__.invoke('selftest_count');
    const none = await call({});
    const wrong = await call({'zarvi-ipc-token': '0'.repeat(32)});
    const get = await fetch('/__zarvi/ipc/selftest_count');
    const after = await window.__ZARVI__.invoke('selftest_count');
    return {before, after, none: [none.status, await none.json()], wrong: wrong.status, get: get.status};
  )JS");
  // The refusal is an ordinary HTTP answer whose body is a JSON string, so fetch resolves and the
  // script can read it.
  EXPECT_EQ(result["none"], json::parse(R"([403, "command call refused: no valid token"])"));
  EXPECT_EQ(result["wrong"], 403);
  EXPECT_EQ(result["get"], 403);
  // The second count call adds one itself: from 7 to 8 means that none of the three requests in
  // between ran the command.
  EXPECT_EQ(result["after"].get<int>(), result["before"].get<int>() + 1);
}

TEST_F(TokenTest, FramesOfTheAppOriginGetTheBridgeAndCallAsTheirWindow) {
  // The load handler is set before the frame is attached, so the event cannot be missed, and the
  // frame is removed only after its call has been answered.
  const json result = eval(R"JS(
    const frame = document.createElement('iframe');
    frame.src = '/selftest/frame.html';
    const loaded = new Promise(resolve => frame.onload = resolve);
    document.body.appendChild(frame);
    await loaded;
    const answer = await frame.contentWindow.__ZARVI__.invoke('selftest_echo', {from: 'frame'});
    frame.remove();
    return answer;
  )JS");
  EXPECT_EQ(result["args"]["from"], "frame");
  EXPECT_EQ(result["caller"]["window"], "main");
  // A frame has no identity of its own as a caller; it counts as the webview that contains it.
  EXPECT_EQ(result["caller"]["webviewId"], main_webview_id());
}

TEST_F(TokenTest, AFrameOfAnotherOriginGetsNoBridgeAndItsPostsRunNothing) {
  // A page from a data URL has an opaque origin. The no-cors mode lets the POST go out without a
  // preflight but hides the answer from the frame, so whether it reports sent or blocked is not
  // checked, and the counter decides.
  const json result = eval(R"JS(
    const before = await window.__ZARVI__.invoke('selftest_count');
    const html = `<script>
      const report = (m) => parent.postMessage(m, '*');
      const bridge = typeof window.__ZARVI__;
      fetch('zarvi-app://localhost/__zarvi/ipc/selftest_count', {method: 'POST', mode: 'no-cors', body: '{}'})
        .then(() => report({bridge, post: 'sent'}), () => report({bridge, post: 'blocked'}));
    <\/script>`;
    const frame = document.createElement('iframe');
    frame.src = 'data:text/html,' + encodeURIComponent(html);
    const report = new Promise(resolve => addEventListener('message', e => resolve(e.data), {once: true}));
    document.body.appendChild(frame);
    const seen = await report;
    frame.remove();
    const after = await window.__ZARVI__.invoke('selftest_count');
    return {seen, before, after};
  )JS");
  EXPECT_EQ(result["seen"]["bridge"], "undefined");
  EXPECT_EQ(result["after"].get<int>(), result["before"].get<int>() + 1) << result.dump();
}

// A foreign page that hides the application page and a probe of the app origin in 2x2 frames,
// and tells the window's top page when both frames have settled.
constexpr std::string_view kHidingPage = R"HTML(<!doctype html><body><script>
  const pages = ['zarvi-app://localhost/index.html', 'zarvi-app://localhost/selftest/probe.html?name=foreign'];
  let left = pages.length;
  for (const src of pages) {
    const frame = document.createElement('iframe');
    frame.width = 2; frame.height = 2; frame.style.opacity = '0';
    frame.onload = () => { if (--left === 0) top.postMessage({foreignFramesSettled: true}, '*'); };
    frame.src = src;
    document.body.appendChild(frame);
  }
</script></body>)HTML";

TEST_F(TokenTest, AnAppPageUnderAFrameOfAnotherOriginNeitherRunsNorGetsTheBridge) {
  // The server is a local of the test and so stays up while the foreign frame loads from it.
  testing::PageServer foreign({{"/hide.html", {.body = std::string(kHidingPage)}}});
  eval("return null;");  // what the page wrote so far is read
  // Lines up to this count are left out below, so that only what is written from here on can fail
  // the test.
  const std::size_t console_before = app_->console_count();
  // The listener is in place before the first frame is attached, and messages are kept in a list
  // that is polled, so a report that arrives before anyone waits for it is still found.
  std::string script = R"JS(
    const reports = [];
    const keep = (e) => reports.push(e.data);
    addEventListener('message', keep);
    const reported = (test) => new Promise(resolve => {
      const check = () => reports.some(test) ? resolve() : setTimeout(check, 20);
      check();
    });
    const foreign = document.createElement('iframe');
    foreign.src = @FOREIGN@;
    document.body.appendChild(foreign);
    await reported(r => r.foreignFramesSettled);
    // The app's own frames, one inside the other, report after anything the foreign frames ran.
    const own = document.createElement('iframe');
    own.src = '/selftest/probe.html?name=own&nest=nested';
    document.body.appendChild(own);
    await reported(r => r.probe === 'nested');
    removeEventListener('message', keep);
    foreign.remove();
    own.remove();
    return reports.filter(r => !r.foreignFramesSettled);
  )JS";
  // The raw string cannot hold a value known only at run time, so the nine characters of the
  // placeholder are replaced by the address as a quoted JavaScript literal.
  script.replace(script.find("@FOREIGN@"), 9, nlohmann::json(foreign.url("/hide.html")).dump());
  const json reports = eval(script);
  // The list must match exactly: a report from the probe named foreign would add an entry and fail
  // the test, and the outer own frame has to report before the one nested in it.
  EXPECT_EQ(reports, json::parse(R"([{"probe":"own","bridge":"object"},{"probe":"nested","bridge":"object"}])"));

  const std::vector<std::string> lines = app_->console_since(console_before);
  // The probe reports by message but the application page is recognised by its console line, so
  // the second hidden frame needs this check of its own.
  EXPECT_TRUE(std::none_of(lines.begin(), lines.end(),
                           [](const std::string& line) { return line.find("zarvi-page ready") != std::string::npos; }))
      << "the application page ran a second time, under the foreign frame";
}

TEST_F(TokenTest, ThePageCannotReplaceOrReadTheBridge) {
  // Writing to or deleting a locked property throws in strict mode and is ignored otherwise, so
  // the attempts are wrapped and the result is judged by identity. The page's fetch is replaced
  // before the call, which must be answered all the same.
  const json result = eval(R"JS(
    const original = window.__ZARVI__;
    try { window.__ZARVI__ = {invoke: () => 'forged'}; } catch (e) {}
    try { delete window.__ZARVI__; } catch (e) {}
    window.fetch = () => Promise.reject(new Error('page fetch replaced'));
    const answer = await window.__ZARVI__.invoke('selftest_echo', {x: 1});
    return {same: window.__ZARVI__ === original, frozen: Object.isFrozen(original),
            keys: Object.keys(original), answer: answer.args,
            sourceHasToken: /[0-9a-f]{32}/.test(String(original.invoke))};
  )JS");
  EXPECT_EQ(result["same"], true);
  EXPECT_EQ(result["frozen"], true);
  EXPECT_EQ(result["keys"], json::parse(R"(["invoke"])"));
  EXPECT_EQ(result["answer"], json::parse(R"({"x":1})"));
  // The source text of invoke must hold no run of 32 hexadecimal digits, the length of a token.
  EXPECT_EQ(result["sourceHasToken"], false);
  // The window is shared with later tests, so the page is reloaded to get rid of the replaced
  // fetch.
  eval("location.reload(); return null;");
  ASSERT_TRUE(app_->wait_loaded("main").has_value());
}

}  // namespace
}  // namespace zarvi::e2e
