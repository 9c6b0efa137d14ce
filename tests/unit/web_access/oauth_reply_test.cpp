// The two replies of the loopback listener, byte for byte.
#include "web_access/oauth_reply.h"

#include <gtest/gtest.h>

#include <string>

namespace zarvi::web_access {
namespace {

// Written as UTF-8 byte escapes so that the bytes do not depend on the source encoding; the two
// non-ASCII characters take three bytes each.
const std::string kPage =
    "<!doctype html><meta charset=\"utf-8\"><title>Zarvi</title><body style=\"font:15px system-ui,sans-serif;"
    "color:#444;display:grid;place-items:center;min-height:90vh;margin:0\"><p>\xE2\x9C\x85 Signed in "
    "\xE2\x80\x94 you can close this tab and return to Zarvi.</p>";

TEST(OauthReply, SignedInReplyCarriesThe238BytePage) {
  // The expected header spells out 238, so a change to the page text has to change both numbers.
  ASSERT_EQ(kPage.size(), 238u);
  EXPECT_EQ(oauth_signed_in_reply(),
            "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: 238\r\n"
            "Connection: close\r\n\r\n" +
                kPage);
}

// The reply ends with the blank line after the headers, matching its zero length.
TEST(OauthReply, NotFoundReplyHasNoBody) {
  EXPECT_EQ(oauth_not_found_reply(),
            "HTTP/1.1 404 Not Found\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: 0\r\n"
            "Connection: close\r\n\r\n");
}

}  // namespace
}  // namespace zarvi::web_access
