// Which authorization addresses `oauth_open` hands on, and in what form.
#include "web_access/oauth_open.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace zarvi::web_access {
namespace {

// The refusals come in three kinds, and the table pins the message of each. Text that does not
// parse is invalid; `javascript:alert(1)` does parse and is turned down for its scheme instead.
// `httpss` shows that the scheme is compared whole, not by prefix. A user name or a password alone
// is enough for the credentials message.
TEST(OauthOpen, AuthorizationAddressMustBeHttpsWithoutCredentials) {
  const std::string invalid = "invalid authorization URL";
  const std::string not_https = "authorization URL must be https";
  const std::string credentials = "authorization URL must not contain credentials";
  struct Case {
    std::string_view raw;
    bool accepted;
    std::string answer;  // the serialised address, or the message
  };
  const Case cases[] = {
      {"https://auth.example/authorize?client_id=a&state=x%20y", true,
       "https://auth.example/authorize?client_id=a&state=x%20y"},
      // The browser gets the parser's serialisation, not the raw text.
      {"HTTPS://Auth.Example:443/a b?q=1#f", true, "https://auth.example/a%20b?q=1#f"},
      {"  https://auth.example:8443/x", true, "https://auth.example:8443/x"},
      {"https://:@auth.example/", true, "https://auth.example/"},  // empty user and password drop out
      {"https://[::1]/cb", true, "https://[::1]/cb"},
      {"", false, invalid},
      {"not a url", false, invalid},
      {"https://", false, invalid},
      {"https://exa mple.com/", false, invalid},
      {"http://auth.example/", false, not_https},
      {"javascript:alert(1)", false, not_https},
      {"file:///etc/passwd", false, not_https},
      {"httpss://auth.example/", false, not_https},
      {"https://user@auth.example/", false, credentials},
      {"https://user:pw@auth.example/", false, credentials},
      {"https://:pw@auth.example/", false, credentials},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.raw));
    // On success the result holds the address, otherwise the message, which is why one `answer`
    // column serves both outcomes.
    const Result<std::string> url = authorization_url(c.raw);
    // A wrong verdict ends the test at that row, since comparing an address with a message would
    // say nothing; the trace names the input.
    ASSERT_EQ(url.has_value(), c.accepted) << (url ? *url : url.error());
    EXPECT_EQ(url ? *url : url.error(), c.answer);
  }
}

}  // namespace
}  // namespace zarvi::web_access
