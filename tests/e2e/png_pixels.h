// Reads pixels of PNG files (snapshots and screenshots) for the e2e tests.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

namespace zarvi::e2e {

struct PngImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> argb;  // row by row

  [[nodiscard]] std::uint32_t at(int x, int y) const { return argb[static_cast<std::size_t>(y * width + x)]; }
};

// Nothing when the file is no readable PNG.
[[nodiscard]] std::optional<PngImage> read_png(const std::filesystem::path& file);
[[nodiscard]] std::optional<PngImage> read_png_data(std::span<const std::uint8_t> bytes);

}  // namespace zarvi::e2e
