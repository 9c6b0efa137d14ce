// The default window icon: 32 × 32 straight (non-premultiplied) RGBA pixels, row by row, stored
// in the program. Windows without an icon of their own show it; the tray icon is made from it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace zarvi::context {

inline constexpr std::size_t kDefaultIconSide = 32;
inline constexpr std::size_t kDefaultIconBytes = kDefaultIconSide * kDefaultIconSide * 4;

struct Icon {
  std::span<const std::uint8_t> rgba;  // the program's own pixels, never copied
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

[[nodiscard]] Icon default_window_icon() noexcept;

}  // namespace zarvi::context
