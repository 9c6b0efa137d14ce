/*
 * Decodes a PNG, from disk or from memory, into a PngImage whose rows of 32-bit pixels lie back to
 * back. Both entry points build a cairo surface and hand it to pixels_of, which owns it from then
 * on: it checks the status, copies the rows and destroys the surface on either outcome. A decoding
 * failure travels inside the surface's status and comes out as nullopt.
 */
#include "e2e/png_pixels.h"

#include <cairo.h>

#include <cstring>

namespace zarvi::e2e {

namespace {

struct ByteReader {
  std::span<const std::uint8_t> rest;
};

cairo_status_t read_bytes(void* closure, unsigned char* data, unsigned int length) {
  auto& reader = *static_cast<ByteReader*>(closure);
  // A request for more than is left fails whole and consumes nothing; otherwise rest shrinks, so
  // cairo's next call continues where this one stopped.
  if (length > reader.rest.size()) return CAIRO_STATUS_READ_ERROR;
  std::memcpy(data, reader.rest.data(), length);
  reader.rest = reader.rest.subspan(length);
  return CAIRO_STATUS_SUCCESS;
}

std::optional<PngImage> pixels_of(cairo_surface_t* surface) {
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return std::nullopt;
  }
  cairo_surface_flush(surface);
  PngImage image;
  image.width = cairo_image_surface_get_width(surface);
  image.height = cairo_image_surface_get_height(surface);
  image.argb.resize(static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height));
  const unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  for (int y = 0; y < image.height; ++y) {
    // Cairo may pad its rows, so the source advances by stride bytes while the target advances by
    // width pixels.
    std::memcpy(&image.argb[static_cast<std::size_t>(y * image.width)], data + y * stride,
                static_cast<std::size_t>(image.width) * 4);
  }
  cairo_surface_destroy(surface);
  return image;
}

}  // namespace

std::optional<PngImage> read_png(const std::filesystem::path& file) {
  return pixels_of(cairo_image_surface_create_from_png(file.c_str()));
}

std::optional<PngImage> read_png_data(std::span<const std::uint8_t> bytes) {
  ByteReader reader{bytes};
  return pixels_of(cairo_image_surface_create_from_png_stream(read_bytes, &reader));
}

}  // namespace zarvi::e2e
