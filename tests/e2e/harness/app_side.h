// The test program's side of the self-test protocol (harness/selftest_app.h): one JSON line per
// answer or event on standard output, one JSON request per line on standard input, served on the
// main thread; the end of standard input ends the program.
#pragma once

#include <nlohmann/json.hpp>

#include <functional>

#include "shell/app.h"

namespace zarvi::e2e {

// Writes `line` and a line feed to standard output in one write, so lines of several threads never mix.
void emit(const nlohmann::json& line);

using RequestServer = std::function<void(shell::App&, const nlohmann::json& request)>;

// Starts a thread that reads the requests and hands each to `serve` on the main thread; at the end of
// standard input the app exits with 0.
void serve_stdin_requests(shell::App& app, RequestServer serve);

// Answers an "eval" request: the script's JSON value, or its error.
void answer_eval(shell::Window& window, const nlohmann::json& request);

}  // namespace zarvi::e2e
