/*
 * Adapts the shared framing code in base to a file descriptor or a TCP stream, and turns its
 * step-tagged errors into message texts. Each overload passes its transport to base::read_frame or
 * base::write_frame and hands the result to worded_read or worded_write. Both transports therefore
 * fail with the same wording.
 */
#include "automation/render/frame.h"

#include <span>

#include "base/frames.h"

namespace zarvi::automation::render {

namespace {

namespace net = platform::net;

Result<std::string> worded_read(std::expected<std::string, base::FrameReadError> body) {
  if (body) return std::move(body).value();

  using Step = base::FrameReadError::Step;
  const base::FrameReadError& error = body.error();
  switch (error.step) {
    case Step::Length:
      return fail("could not read the frame length: " + error.cause);
    case Step::Empty:
      return fail("an empty frame is not a request");
    // A declared length of 1048577 gives "frame of 1048577 bytes is over the 1048576-byte limit".
    case Step::OverLimit:
      return fail("frame of " + std::to_string(error.length) + " bytes is over the " +
                  std::to_string(kRequestLimit) + "-byte limit");
    case Step::Body:
      return fail("could not read the frame body: " + error.cause);
  }
  // Reached only if step holds none of the values above; with no default case, the compiler can
  // warn when a new step is left out.
  return fail("could not read the frame");
}

Result<void> worded_write(std::expected<void, base::FrameWriteError> written) {
  if (written) return {};

  using Step = base::FrameWriteError::Step;
  const base::FrameWriteError& error = written.error();
  switch (error.step) {
    case Step::TooLarge:
      return fail("reply is too large to frame");
    case Step::Length:
      return fail("could not write the frame length: " + error.cause);
    case Step::Body:
      return fail("could not write the frame body: " + error.cause);
  }
  return fail("could not write the frame");
}

}  // namespace

Result<std::string> read_frame(int fd) { return worded_read(base::read_frame(fd, kRequestLimit)); }

Result<std::string> read_frame(net::TcpStream& stream, net::Deadline deadline) {
  // The same deadline goes to every read_exact call, so length and body draw on one allowance.
  const base::ReadExact read = [&stream, deadline](std::span<char> out) -> Result<void> {
    if (auto done = stream.read_exact(out, deadline); !done) return fail(std::move(done.error().text));
    return {};
  };
  return worded_read(base::read_frame(read, kRequestLimit));
}

Result<void> write_frame(int fd, std::string_view body) { return worded_write(base::write_frame(fd, body)); }

Result<void> write_frame(net::TcpStream& stream, std::string_view body, net::Deadline deadline) {
  // The stream is borrowed by reference, and this callback lives only as long as the call.
  const base::WriteAll write = [&stream, deadline](std::string_view bytes) -> Result<void> {
    if (auto done = stream.write_all(bytes, deadline); !done) return fail(std::move(done.error().text));
    return {};
  };
  return worded_write(base::write_frame(write, body));
}

}  // namespace zarvi::automation::render
