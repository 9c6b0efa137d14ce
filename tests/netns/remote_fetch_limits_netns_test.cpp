// The body limits of remote_fetch at full size: 256 MiB through TLS each way and an answer of
// about 1 GB of JSON text, so these run apart from the other tests of the test network.
#include <algorithm>
#include <string>
#include <vector>

#include "netns/remote_fetch_netns_fixture.h"

namespace zarvi::web_access::testing {
namespace {

class RemoteFetchLimits : public RemoteFetchNetns {};

TEST_F(RemoteFetchLimits, ChunkedBodyCrossingTheLimitFails) {
  auto answer = remote_fetch(request("GET", "https://public.test/bytes?n=268435457&chunked=1"));
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), "The remote response is larger than Zarvi will read.");
}

TEST_F(RemoteFetchLimits, BodiesOfExactlyTheLimitPass) {
  // The response: /bytes sends byte i as i % 256. The request: 256 MiB of one value, sent whole.
  auto answer = remote_fetch(request("POST", "https://public.test/bytes?n=268435456&chunked=1", {},
                                     std::vector<std::uint8_t>(268'435'456, 7)));
  ASSERT_TRUE(answer) << answer.error();
  const std::string head = R"({"status":200,"statusText":"OK","url":"https://public.test/bytes?n=268435456&chunked=1",)"
                           R"("headers":[["content-type","application/octet-stream"],["transfer-encoding","chunked"],)"
                           R"(["connection","close"]],"body":[0,1,2,)";
  ASSERT_EQ(answer->substr(0, head.size()), head);
  EXPECT_TRUE(answer->ends_with(",253,254,255]}"));
  const auto body = answer->begin() + static_cast<std::ptrdiff_t>(answer->find(R"("body":[)"));
  const std::size_t body_commas = static_cast<std::size_t>(std::count(body, answer->end(), ','));
  EXPECT_EQ(body_commas, 268'435'455U);
  const auto records = received();
  ASSERT_EQ(records.size(), 1U);
  EXPECT_EQ(records[0]["bodyLength"], 268'435'456);
}

}  // namespace
}  // namespace zarvi::web_access::testing
