/*
 * Requests are read on a detached thread, because reading blocks, and each is posted to the main
 * thread to be served there. Answers leave through emit and repeat the request's id, by which the
 * other side can pair them up.
 */
#include "e2e/harness/app_side.h"

#include <unistd.h>

#include <iostream>
#include <string>
#include <thread>

namespace zarvi::e2e {

using nlohmann::json;

void emit(const json& line) {
  // Invalid UTF-8 is replaced in the output, where the default error handler would throw.
  const std::string text = line.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
  [[maybe_unused]] const ssize_t written = ::write(STDOUT_FILENO, text.data(), text.size());
}

void serve_stdin_requests(shell::App& app, RequestServer serve) {
  std::thread([&app, serve = std::move(serve)] {
    std::string line;
    while (std::getline(std::cin, line)) {
      json request = json::parse(line, nullptr, false);
      if (request.is_discarded()) continue;
      app.post_to_main([&app, serve, request = std::move(request)] { serve(app, request); });
    }
    app.exit(0);
  }).detach();
}

void answer_eval(shell::Window& window, const json& request) {
  window.evaluate(request.value("body", ""), [id = request.value("id", json())](Result<std::string> value) {
    if (!value) return emit({{"id", id}, {"ok", false}, {"error", value.error()}});
    emit({{"id", id}, {"ok", true}, {"value", json::parse(*value, nullptr, false)}});
  });
}

}  // namespace zarvi::e2e
