// One capture in a process of its own, for tests that kill a capture half way:
//   capture_child <url> <wait in ms> <profile folder>
// Exits 0 once the PNG is made, 1 when the capture failed (its message on standard error).
#include <cstdio>
#include <filesystem>
#include <string>

#include "capture/capture_pipeline.h"
#include "capture/capture_session.h"

int main(int argc, char** argv) {
  namespace capture = zarvi::capture;
  if (argc != 4) {
    std::fputs("usage: capture_child <url> <wait in ms> <profile folder>\n", stderr);
    return 64;
  }
  const capture::CaptureSpec spec{.url = argv[1], .width = 800, .height = 600u, .wait_ms = std::stoull(argv[2])};
  const capture::CaptureSession session;
  const auto image = capture::capture_png_blocking(
      capture::SessionRefs{.slot = session.slot, .signed_in = session.signed_in_this_run}, argv[3], spec);
  if (!image) std::fprintf(stderr, "%s\n", image.error().c_str());
  return image ? 0 : 1;
}
