// Protocol names: "Noise_XX_25519_ChaChaPoly_BLAKE2s" is the only combination this implementation
// speaks; anything else is refused with a reason.
#pragma once

#include <string>
#include <string_view>

#include "base/result.h"

namespace zarvi::native_transport::noise {

enum class Pattern { XX };
enum class DhFunction { X25519 };
enum class CipherFunction { ChaChaPoly };
enum class HashFunction { Blake2s };

struct NoiseParams {
  std::string name;
  Pattern pattern = Pattern::XX;
  DhFunction dh = DhFunction::X25519;
  CipherFunction cipher = CipherFunction::ChaChaPoly;
  HashFunction hash = HashFunction::Blake2s;
};

[[nodiscard]] Result<NoiseParams> parse_protocol_name(std::string_view name);

}  // namespace zarvi::native_transport::noise
