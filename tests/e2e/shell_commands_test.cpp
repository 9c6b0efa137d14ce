// Page → native → page command calls through the shell, as the page's invoke() sees them.
#include "e2e/shell_e2e_test.h"

namespace zarvi::e2e {
namespace {

using nlohmann::json;

class CommandsTest : public SharedAppTest {
 protected:
  // {"resolved": value} or {"rejected": reason} of one invoke() from the main window.
  json settle(std::string_view command, std::string_view args_js = "undefined") {
    // Dumping the command as JSON yields a quoted and escaped JavaScript string, while args_js is
    // pasted in as source, so a test can pass expressions that JSON cannot express. The two
    // handlers of then() turn a rejection into an ordinary value; otherwise it would fail the
    // evaluation itself.
    return eval("return window.__ZARVI__.invoke(" + json(command).dump() + ", " + std::string(args_js) +
                ").then(v => ({resolved: v}), e => ({rejected: e}));");
  }
};

TEST_F(CommandsTest, JsonArgumentsRoundTrip) {
  // The text has characters outside ASCII, and 9007199254740991 is 2^53 - 1, the largest integer
  // up to which JavaScript numbers are exact.
  const json args = json::parse(R"({"text":"zärvi ✓","list":[1,-2.5,null,true],"nested":{"empty":{}},"big":9007199254740991})");
  const json echoed = settle("selftest_echo", args.dump());
  EXPECT_EQ(echoed["resolved"]["args"], args) << echoed.dump();
  EXPECT_EQ(echoed["resolved"]["caller"]["window"], "main");
  EXPECT_EQ(echoed["resolved"]["caller"]["webview"], "main");
  EXPECT_EQ(echoed["resolved"]["caller"]["webviewId"], main_webview_id());

  // No arguments at all arrive as an empty object.
  EXPECT_EQ(settle("selftest_echo")["resolved"]["args"], json::object());
  // An answer from a task on the worker pool takes the same road back.
  EXPECT_EQ(settle("selftest_echo_task", R"({"n":3})")["resolved"], json::parse(R"({"args":{"n":3},"onWorker":true})"));
}

// Answers of a few MiB take another road back (fetched, not carried by the reply); the page sees
// the same value as with a small one, on either side of the limit.
TEST_F(CommandsTest, LargeJsonAnswersArriveWhole) {
  // The pattern is 12 UTF-16 units long and repeated length / 8 times, so there is always enough
  // to cut to the exact length. Escapes and multi-byte characters make each repetition 22 bytes of
  // JSON, so 524288 units already come to about 961,000 bytes. The texts are compared as strings,
  // which is why list must stand before text.
  const json sizes = eval(R"JS(
    const sizes = [];
    for (const length of [1 << 19, (1 << 20) - 40, 1 << 20, 3 << 20]) {
      // Keys in byte order, as the echo writes them.
      const text = 'zärvi ✓ "\\ \u0000'.repeat(Math.ceil(length / 8)).slice(0, length);
      const args = {list: [1, -2.5, null], text};
      const echoed = await window.__ZARVI__.invoke('selftest_echo', args);
      if (JSON.stringify(echoed.args) !== JSON.stringify(args)) return 'different at ' + length;
      sizes.push(echoed.args.text.length);
    }
    return sizes;
  )JS");
  // On a mismatch the script returns a sentence instead of the list, and the failure message then
  // shows at which length it happened.
  EXPECT_EQ(sizes, json::parse("[524288,1048536,1048576,3145728]")) << sizes.dump();
}

TEST_F(CommandsTest, EveryCallGetsItsOwnAnswerWithAThousandInFlight) {
  // Odd numbers go through the worker pool and even ones are answered directly, so answers may
  // come back out of order. Promise.all keeps the order of the calls, hence a result at index i
  // that is not i means that two answers were swapped.
  const json answers = eval(R"JS(
    const calls = [];
    for (let i = 0; i < 1000; i++) {
      calls.push(window.__ZARVI__.invoke(i % 2 ? 'selftest_echo_task' : 'selftest_echo', {i}));
    }
    const results = await Promise.all(calls);
    return results.map(r => r.args.i);
  )JS");
  // Stops here on a wrong count, since the loop below indexes up to 999.
  ASSERT_EQ(answers.size(), 1000u);
  for (int i = 0; i < 1000; ++i) EXPECT_EQ(answers[static_cast<std::size_t>(i)], i);
}

TEST_F(CommandsTest, RawBodyWithHeadersArrivesIntactAndRawAnswersComeBack) {
  // The mask keeps the BigInt sum within 64 bits, matching the unsigned overflow in
  // selftest_raw_info. The body is sent once as a Uint8Array and once as its ArrayBuffer, and an
  // empty body must still come back as an ArrayBuffer, not as null.
  const json result = eval(R"JS(
    const bytes = new Uint8Array(300000);
    for (let i = 0; i < bytes.length; i++) bytes[i] = (i * 7 + 3) & 255;
    let sum = 0n;
    for (const b of bytes) sum = (sum * 31n + BigInt(b)) & ((1n << 64n) - 1n);
    const info = await window.__ZARVI__.invoke('selftest_raw_info', bytes, {headers: {'x-file': 'model part.onnx'}});
    const echoed = new Uint8Array(await window.__ZARVI__.invoke('selftest_raw_echo', bytes.buffer));
    const empty = await window.__ZARVI__.invoke('selftest_raw_echo', new Uint8Array(0));
    return {info, expectedSum: sum.toString(), echoedSize: echoed.length,
            echoedEqual: echoed.every((b, i) => b === bytes[i]),
            emptyIsBuffer: empty instanceof ArrayBuffer, emptySize: empty.byteLength};
  )JS");
  EXPECT_EQ(result["info"]["raw"], true);
  EXPECT_EQ(result["info"]["size"], 300000);
  EXPECT_EQ(result["info"]["xFile"], "model part.onnx");
  // Both sides are decimal strings, so no digits are lost on the way through JSON.
  EXPECT_EQ(result["info"]["sum"], result["expectedSum"]);
  EXPECT_EQ(result["echoedSize"], 300000);
  EXPECT_EQ(result["echoedEqual"], true);
  EXPECT_EQ(result["emptyIsBuffer"], true);
  EXPECT_EQ(result["emptySize"], 0);
}

TEST_F(CommandsTest, CallsThatNothingAnswersNormallyStillGetOneAnswer) {
  struct Case {
    std::string command;
    json expected;
  };
  // Ordinary names must match exactly: the entry with a trailing space keeps it, which gives two
  // spaces in the message. For plugin names the access check comes first, so "missing" is granted
  // and then not found, while "plugin:selftest" without a command is refused.
  const Case cases[] = {
      {"nope", {{"rejected", "Command nope not found"}}},
      {"Selftest_echo", {{"rejected", "Command Selftest_echo not found"}}},
      {"selftest_echo ", {{"rejected", "Command selftest_echo  not found"}}},
      {"selftest_drop", {{"rejected", "internal error: the command ended without an answer"}}},
      {"selftest_throw", {{"rejected", "selftest failure"}}},
      {"plugin:selftest|ping", {{"resolved", "pong"}}},
      {"plugin:selftest|missing", {{"rejected", "Command plugin:selftest|missing not found"}}},
      {"plugin:fs|read_file", {{"rejected", "Command plugin:fs|read_file not allowed by ACL"}}},
      {"plugin:selftest", {{"rejected", "Command plugin:selftest not allowed by ACL"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    EXPECT_EQ(settle(c.command, "{}"), c.expected);
  }
}

TEST_F(CommandsTest, ManagedStateLivesAcrossCalls) {
  const json counts = eval(R"JS(
    const first = await window.__ZARVI__.invoke('selftest_count');
    const second = await window.__ZARVI__.invoke('selftest_count');
    return [first, second];
  )JS");
  ASSERT_EQ(counts.size(), 2u);
  // The program is shared with other tests, so the count may start anywhere; just the step of one
  // is fixed.
  EXPECT_EQ(counts[1].get<int>(), counts[0].get<int>() + 1);
}

TEST_F(CommandsTest, ArgumentsThatAreNoJsonValueRejectWithoutCallingNative) {
  // A BigInt has no JSON form, so serialising the arguments throws. The wording belongs to the
  // JavaScript engine, so the test asks only whether there was a rejection.
  const json result = settle("selftest_echo", "{big: 10n}");
  EXPECT_TRUE(result.contains("rejected")) << result.dump();
}

TEST_F(CommandsTest, BlockingTasksReachTheMainThread) {
  const json answer = request({{"op", "spawn-blocking"}});
  // At least the main window is open; the exact number would depend on what other tests left
  // behind.
  EXPECT_GE(answer["windows"].get<int>(), 1);
}

TEST_F(CommandsTest, PageConsoleLinesReachStandardOutputWhenAskedFor) {
  // Covers how arguments are written: joined by spaces, objects as JSON and errors as their text,
  // behind the window's label. It relies on the shared program being started with forward_console.
  eval(R"JS(console.log('console-marker', 42, {a: 1}); console.error(new Error('boom')); return null;)JS");
  EXPECT_TRUE(app_->wait_console(R"([main] console.log: console-marker 42 {"a":1})"));
  EXPECT_TRUE(app_->wait_console("[main] console.error: Error: boom"));
}

}  // namespace
}  // namespace zarvi::e2e
