/*
 * Wraps the base frame functions and turns the step at which a transfer failed into a one-line
 * text. The cause is added only for the length and body steps, where the transfer itself broke
 * off.
 */
#include "automation/render_frame.h"

#include "base/frames.h"

namespace zarvi::automation {

Result<std::string> render_read_frame(int fd) {
  auto body = base::read_frame(fd, kRenderRequestLimit);
  if (body) return std::move(body).value();

  using Step = base::FrameReadError::Step;
  const base::FrameReadError& error = body.error();
  switch (error.step) {
    case Step::Length:
      return fail("could not read the frame length: " + error.cause);
    case Step::Empty:
      return fail("an empty frame is not a request");
    // With a limit of 1048576, an announced length of 1048577 gives "frame of 1048577 bytes is
    // over the 1048576-byte limit".
    case Step::OverLimit:
      return fail("frame of " + std::to_string(error.length) + " bytes is over the " +
                  std::to_string(kRenderRequestLimit) + "-byte limit");
    case Step::Body:
      return fail("could not read the frame body: " + error.cause);
  }
  // Reached only if `step` holds none of the values above; it keeps a return on each path.
  return fail("could not read the frame");
}

Result<void> render_write_frame(int fd, std::string_view body) {
  auto written = base::write_frame(fd, body);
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

}  // namespace zarvi::automation
