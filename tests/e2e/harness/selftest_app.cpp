/*
 * Starts the self-test program and sorts its single stream of output lines into answers, events
 * and console lines. Each waiting method searches its own kept lines first, then calls read_one
 * until a match turns up, the stream ends or kPatience runs out. A line read while waiting for
 * something else is therefore kept for whoever asks for it later. Matched answers and events are
 * removed, while console lines stay and wait_console moves a position along them.
 */
#include "e2e/harness/selftest_app.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <tuple>

namespace zarvi::e2e {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

Result<std::unique_ptr<SelftestApp>> SelftestApp::start(const XvfbServer* display, const SelftestOptions& options) {
  testing::ChildSpec spec{.argv = {ZARVI_SELFTEST_APP},
                          .err = options.stderr_file.empty() ? testing::Stdio::null()
                                                             : testing::Stdio::file(options.stderr_file)};
  spec.argv.insert(spec.argv.end(), options.args.begin(), options.args.end());
  if (display != nullptr && options.with_display) {
    spec.set_env = display->environment();
  } else {
    // With these inherited, the program could open its windows on the desktop the test was started
    // from.
    spec.unset_env = {"DISPLAY", "WAYLAND_DISPLAY"};
  }
  if (options.forward_console) {
    spec.set_env.emplace_back("ZARVI_WEBVIEW_CONSOLE", "1");
  } else {
    spec.unset_env.emplace_back("ZARVI_WEBVIEW_CONSOLE");
  }
  // The test's own values win over the display's (a session bus of the test's own, say).
  for (const auto& [name, value] : options.env) {
    // With DISPLAY=:5 from the display and DISPLAY=:7 in options.env, only :7 is left after the
    // insert below.
    std::erase_if(spec.set_env, [&name](const auto& set) { return set.first == name; });
  }
  spec.set_env.insert(spec.set_env.end(), options.env.begin(), options.env.end());
  testing::ChildProcess process = ZARVI_TRY(testing::ChildProcess::spawn(spec));
  return std::unique_ptr<SelftestApp>(new SelftestApp(std::move(process), options.stderr_file));
}

bool SelftestApp::read_one(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  // Once the deadline has passed nothing more is read, even if lines are waiting.
  if (left.count() <= 0) return false;
  const std::optional<std::string> line = process_.read_line(left);
  if (!line) return false;
  // Console text shares the stream with the protocol. A line without an opening brace goes there
  // directly, and one that has it but does not parse follows below.
  if (!line->starts_with("{")) {
    console_.push_back(*line);
    return true;
  }
  json parsed = json::parse(*line, nullptr, false);
  if (parsed.is_discarded()) {
    console_.push_back(*line);
  } else if (parsed.contains("id")) {
    answers_.push_back(std::move(parsed));
  } else {
    events_.push_back(std::move(parsed));
  }
  return true;
}

Result<json> SelftestApp::request(json request) {
  const long id = next_id_++;
  request["id"] = id;
  ZARVI_TRY(process_.write_line(request.dump()));
  const Clock::time_point deadline = Clock::now() + kPatience;
  for (;;) {
    for (auto it = answers_.begin(); it != answers_.end(); ++it) {
      // Answers to other ids stay queued. If request 1 timed out and its answer comes during
      // request 2, it is not mistaken for the answer to 2.
      if ((*it)["id"] != id) continue;
      json answer = std::move(*it);
      answers_.erase(it);
      // An answer without "ok" counts as failed.
      if (!answer.value("ok", false)) return fail(answer.value("error", std::string("unknown error")));
      return answer["value"];
    }
    if (!read_one(deadline)) return fail("no answer to " + request.dump() + "\nstderr:\n" + stderr_text());
  }
}

Result<json> SelftestApp::eval(std::string_view body, std::string_view label) {
  return request({{"op", "eval"}, {"label", label}, {"body", body}});
}

Result<std::vector<std::string>> SelftestApp::window_labels() {
  const json windows = ZARVI_TRY(request({{"op", "windows"}}));
  std::vector<std::string> labels;
  for (const json& window : windows) labels.push_back(window.value("label", ""));
  return labels;
}

// Returns at the first failed request, leaving the windows after it open.
Result<void> SelftestApp::destroy_windows_except(const std::vector<std::string>& keep) {
  for (const std::string& label : ZARVI_TRY(window_labels())) {
    if (std::find(keep.begin(), keep.end(), label) != keep.end()) continue;
    std::ignore = ZARVI_TRY(request({{"op", "destroy"}, {"label", label}}));
  }
  return {};
}

Result<json> SelftestApp::wait_loaded(std::string_view label) {
  // The event must carry caller and window, since operator[] on a const json requires the key to
  // exist.
  return wait_event("loaded", [label](const json& event) { return event["caller"]["window"] == label; });
}

Result<json> SelftestApp::wait_event(std::string_view name, const std::function<bool(const json&)>& matches) {
  const Clock::time_point deadline = Clock::now() + kPatience;
  for (;;) {
    for (auto it = events_.begin(); it != events_.end(); ++it) {
      // Events are taken oldest first, and those passed over stay for later calls. An empty
      // `matches` accepts any event of that name.
      if (it->value("event", "") != name || (matches && !matches(*it))) continue;
      json event = std::move(*it);
      events_.erase(it);
      return event;
    }
    if (!read_one(deadline)) return fail("no event " + std::string(name) + "\nstderr:\n" + stderr_text());
  }
}

bool SelftestApp::wait_console(std::string_view text) {
  const Clock::time_point deadline = Clock::now() + kPatience;
  for (;;) {
    // Lines passed over are not searched again: with a, b and c read, waiting for b leaves the
    // position at c, and a later wait for a needs a new line.
    for (; console_seen_ < console_.size(); ++console_seen_) {
      if (console_[console_seen_].find(text) != std::string::npos) {
        // Steps past the match, so that one line cannot satisfy two waits.
        ++console_seen_;
        return true;
      }
    }
    if (!read_one(deadline)) return false;
  }
}

// `first` is an earlier console_count: taken at 3, it selects the lines from index 3 on. The
// position of wait_console plays no part.
std::vector<std::string> SelftestApp::console_since(std::size_t first) const {
  if (first >= console_.size()) return {};
  return {console_.begin() + static_cast<std::ptrdiff_t>(first), console_.end()};
}

// Reads the file afresh on each call, so it holds what has been written up to then; without a file
// it is empty.
std::string SelftestApp::stderr_text() const {
  if (stderr_file_.empty()) return {};
  std::ifstream in(stderr_file_);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace zarvi::e2e
