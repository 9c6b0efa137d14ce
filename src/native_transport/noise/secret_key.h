// A 32-byte secret (a private key or a cipher key) that is wiped when it is dropped or replaced.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace zarvi::native_transport::noise {

inline constexpr std::size_t kKeyLength = 32;

using PublicKey = std::array<std::uint8_t, kKeyLength>;

class SecretKey {
 public:
  SecretKey() = default;
  explicit SecretKey(std::span<const std::uint8_t, kKeyLength> bytes);
  SecretKey(const SecretKey& other) = default;
  SecretKey& operator=(const SecretKey& other);
  SecretKey(SecretKey&& other) noexcept;
  SecretKey& operator=(SecretKey&& other) noexcept;
  ~SecretKey();

  [[nodiscard]] std::span<const std::uint8_t, kKeyLength> bytes() const { return bytes_; }
  [[nodiscard]] std::span<std::uint8_t, kKeyLength> mutable_bytes() { return bytes_; }

 private:
  void wipe();

  std::array<std::uint8_t, kKeyLength> bytes_{};
};

}  // namespace zarvi::native_transport::noise
