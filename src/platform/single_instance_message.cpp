/*
 * Turns a launch into one flat byte body and back. Encoding appends the fields to a string, and
 * decoding takes them off in the same order through a Reader whose view shrinks with each read.
 * Both directions apply the same limits on total size, argument count, NUL bytes and the working
 * folder, so a change to one needs the matching change in the other. The first step that fails
 * ends the work with its error, and no partial launch is returned.
 */
#include "platform/single_instance_message.h"

#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <memory>

namespace zarvi::platform {

namespace {

constexpr std::string_view kMagic = "ZSI1";

// Highest byte first, each cast keeping the low 8 bits: 258 becomes 00 00 01 02.
void put_u32(std::string& out, std::uint32_t value) {
  out.push_back(static_cast<char>(value >> 24));
  out.push_back(static_cast<char>(value >> 16));
  out.push_back(static_cast<char>(value >> 8));
  out.push_back(static_cast<char>(value));
}

// Writes the length, then the bytes: "ab" becomes 00 00 00 02 61 62. `what` only names the field
// in the error.
Result<void> put_string(std::string& out, std::string_view value, std::string_view what) {
  if (value.find('\0') != std::string_view::npos) {
    return fail("the " + std::string(what) + " holds a NUL byte");
  }
  put_u32(out, static_cast<std::uint32_t>(value.size()));
  out.append(value);
  return {};
}

// Reads from the front of a body it does not own, so the body must outlive it; the strings it
// returns are copies.
class Reader {
 public:
  explicit Reader(std::string_view body) : rest_(body) {}

  Result<std::uint32_t> u32() {
    if (rest_.size() < 4) return fail("the hand-over message is cut short");
    std::uint32_t value = 0;
    // Going through unsigned char keeps a byte above 0x7f from being sign-extended, which would
    // set the higher bits of the value.
    for (int i = 0; i < 4; ++i) value = (value << 8) | static_cast<unsigned char>(rest_[i]);
    rest_.remove_prefix(4);
    return value;
  }

  Result<std::string> string(std::string_view what) {
    const std::uint32_t length = ZARVI_TRY(u32());
    // Compared with what is really left before copying, so a huge announced length allocates
    // nothing.
    if (length > rest_.size()) return fail("the hand-over message is cut short");
    std::string value(rest_.substr(0, length));
    rest_.remove_prefix(length);
    if (value.find('\0') != std::string::npos) {
      return fail("the " + std::string(what) + " holds a NUL byte");
    }
    return value;
  }

  Result<void> magic() {
    if (!rest_.starts_with(kMagic)) return fail("not a hand-over message");
    rest_.remove_prefix(kMagic.size());
    return {};
  }

  [[nodiscard]] std::size_t left() const { return rest_.size(); }

 private:
  std::string_view rest_;
};

}  // namespace

LaunchHandOver current_launch(int argc, const char* const* argv) {
  LaunchHandOver launch;
  for (int i = 0; i < argc; ++i) launch.args.emplace_back(argv[i]);
  // getcwd(nullptr, 0) allocates what the path needs, however deep the folder.
  const std::unique_ptr<char, decltype(&std::free)> folder(::getcwd(nullptr, 0), &std::free);
  // Without a usable absolute path the folder stays empty, which encode_hand_over accepts; it
  // would refuse a relative one.
  if (folder != nullptr && folder.get()[0] == '/') launch.working_folder = folder.get();
  return launch;
}

Result<std::string> encode_hand_over(const LaunchHandOver& launch) {
  if (launch.args.size() > kHandOverMaxArgs) return fail("too many arguments to hand over");
  if (!launch.working_folder.empty() && !launch.working_folder.starts_with('/')) {
    return fail("the working folder is not absolute");
  }
  std::string body(kMagic);
  ZARVI_TRY(put_string(body, launch.working_folder, "working folder"));
  put_u32(body, static_cast<std::uint32_t>(launch.args.size()));
  for (const std::string& arg : launch.args) {
    ZARVI_TRY(put_string(body, arg, "argument list"));
    // Checked after each argument so that the body stops growing soon after it passes the limit;
    // the check after the loop also covers a launch with no arguments.
    if (body.size() > kHandOverFrameLimit) return fail("the arguments are too long to hand over");
  }
  if (body.size() > kHandOverFrameLimit) return fail("the arguments are too long to hand over");
  return body;
}

Result<LaunchHandOver> decode_hand_over(std::string_view body) {
  if (body.size() > kHandOverFrameLimit) return fail("the hand-over message is too long");
  Reader reader(body);
  ZARVI_TRY(reader.magic());
  LaunchHandOver launch;
  launch.working_folder = ZARVI_TRY(reader.string("working folder"));
  if (!launch.working_folder.empty() && !launch.working_folder.starts_with('/')) {
    return fail("the working folder is not absolute");
  }
  const std::uint32_t count = ZARVI_TRY(reader.u32());
  // Each argument takes at least its 4 length bytes: a count the body cannot hold is refused
  // before anything is reserved for it.
  if (count > kHandOverMaxArgs || count > reader.left() / 4) {
    return fail("the hand-over message announces too many arguments");
  }
  launch.args.reserve(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    launch.args.push_back(ZARVI_TRY(reader.string("argument list")));
  }
  if (reader.left() != 0) return fail("the hand-over message has bytes after its end");
  return launch;
}

}  // namespace zarvi::platform
