/*
 * Runs a table of protocol names through parse_protocol_name. The one supported name must be
 * accepted and come back unchanged in the result, a name with a single foreign component must fail
 * with that component's own error, and a name with a missing, extra or wrong leading part must
 * fail as malformed.
 */
#include "native_transport/noise/noise_params.h"

#include <gtest/gtest.h>

namespace zarvi::native_transport::noise {
namespace {

TEST(NoiseParams, ParsesOnlyTheSupportedProtocol) {
  struct Case {
    std::string_view name;
    std::string_view error;  // empty: accepted
  };
  const Case cases[] = {
      {"Noise_XX_25519_ChaChaPoly_BLAKE2s", ""},
      {"Noise_NN_25519_ChaChaPoly_BLAKE2s", "unsupported handshake pattern"},
      {"Noise_XX_448_ChaChaPoly_BLAKE2s", "unsupported DH function"},
      {"Noise_XX_25519_AESGCM_BLAKE2s", "unsupported cipher"},
      {"Noise_XX_25519_ChaChaPoly_SHA256", "unsupported hash"},
      {"Noise_XX_25519_ChaChaPoly", "malformed protocol name"},
      {"Noise_XX_25519_ChaChaPoly_BLAKE2s_", "malformed protocol name"},
      {"Nope_XX_25519_ChaChaPoly_BLAKE2s", "malformed protocol name"},
      {"", "malformed protocol name"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto params = parse_protocol_name(c.name);
    if (c.error.empty()) {
      // ASSERT leaves the whole test, so params is not dereferenced without a value.
      ASSERT_TRUE(params.has_value()) << params.error();
      EXPECT_EQ(params->name, c.name);
    } else {
      ASSERT_FALSE(params.has_value());
      EXPECT_EQ(params.error(), c.error);
    }
  }
}

}  // namespace
}  // namespace zarvi::native_transport::noise
