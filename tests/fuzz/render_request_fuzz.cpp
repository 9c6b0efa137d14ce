// Fuzzes the render server's request reading: the input, whole, is a request body for the
// request reader, and it is also the bytes a client sends on its connection, read through the
// frame reader and, when a frame comes out, handed to the request reader.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "automation/render/frame.h"
#include "automation/render/request.h"
#include "fuzz_check.h"

namespace {

using namespace zarvi::automation::render;

void check_request(std::string_view body) {
  const auto request = parse_render_request(body);
  if (request) return;
  // Every refusal names where reading stopped.
  ZARVI_FUZZ_CHECK(request.error().find(" at line ") != std::string::npos);
  ZARVI_FUZZ_CHECK(request.error().find(" column ") != std::string::npos);
}

// The connection bytes come from a memory file: it reads like a socket that the client closed
// after sending them.
void check_connection(std::string_view bytes) {
  const int fd = ::memfd_create("render_request_fuzz", MFD_CLOEXEC);
  ZARVI_FUZZ_CHECK(fd >= 0);
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    ZARVI_FUZZ_CHECK(n > 0);
    written += static_cast<std::size_t>(n);
  }
  ZARVI_FUZZ_CHECK(::lseek(fd, 0, SEEK_SET) == 0);
  const auto body = read_frame(fd);
  ::close(fd);
  if (!body) {
    ZARVI_FUZZ_CHECK(!body.error().empty());
    return;
  }
  ZARVI_FUZZ_CHECK(!body->empty() && body->size() <= kRequestLimit);
  ZARVI_FUZZ_CHECK(body->size() + 4 <= bytes.size());
  check_request(*body);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  check_request(input);
  check_connection(input);
  return 0;
}
