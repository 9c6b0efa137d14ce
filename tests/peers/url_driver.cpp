// Reads JSON lines {"input": …, "base": … or null} on standard input and writes, per line,
// {"href": …} or {"failure": true}: our URL parser as a process, for the Node.js comparison.
#include <iostream>
#include <nlohmann/json.hpp>
#include <string>

#include "base/url.h"

int main() {
  std::string line;
  while (std::getline(std::cin, line)) {
    const auto request = nlohmann::json::parse(line);
    const std::string input = request.at("input");
    auto url = request.at("base").is_null()
                   ? zarvi::base::parse_url(input)
                   : zarvi::base::parse_url(input, request.at("base").get<std::string>());
    nlohmann::json reply;
    if (url) {
      reply["href"] = url->href();
    } else {
      reply["failure"] = true;
    }
    std::cout << reply.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
  }
  return 0;
}
