/*
 * Builds both answers with one helper, as a complete HTTP response in a single string.
 */
#include "web_access/oauth_reply.h"

namespace zarvi::web_access {

namespace {

std::string reply(std::string_view status, std::string_view body) {
  std::string text = "HTTP/1.1 ";
  text += status;
  text += "\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: ";
  // HTTP counts the body in bytes, not characters: 238 for the signed-in page, 0 for the 404.
  text += std::to_string(body.size());
  text += "\r\nConnection: close\r\n\r\n";
  text += body;
  return text;
}

}  // namespace

std::string oauth_signed_in_reply() { return reply("200 OK", kSignedInPage); }

std::string oauth_not_found_reply() { return reply("404 Not Found", ""); }

}  // namespace zarvi::web_access
