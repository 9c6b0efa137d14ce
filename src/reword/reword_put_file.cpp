#include "reword/reword_put_file.h"

#include <algorithm>
#include <system_error>

#include "platform/atomic_file.h"
#include "reword/reword_model_dir.h"

namespace zarvi::reword {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kMissingHeader = "missing header x-file";

// What an HTTP header value may hold to be read as text.
bool is_visible_header_text(std::string_view value) noexcept {
  return std::ranges::all_of(value, [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte == '\t' || (byte >= 0x20 && byte <= 0x7E);
  });
}

}  // namespace

Result<std::string> reword_file_name(std::optional<std::string_view> header) {
  if (!header || !is_visible_header_text(*header)) return fail(std::string(kMissingHeader));
  if (!is_reword_model_file(*header)) return fail("not a reword model file: " + std::string(*header));
  return std::string(*header);
}

Result<void> reword_write_model_file(const fs::path& model_dir, std::string_view name, std::string_view bytes) {
  // Only the listed names reach here; checked again because the name becomes part of a path.
  if (!is_reword_model_file(name)) return fail("not a reword model file: " + std::string(name));
  const fs::path target = model_dir / name;
  const fs::path parent = target.parent_path();
  std::error_code error;
  fs::create_directories(parent, error);
  if (error) return fail("mkdir " + parent.string() + ": " + error.message());
  const Result<void> written = platform::replace_file_atomically(target, bytes, 0644);
  if (!written) return fail("write " + target.string() + ": " + written.error());
  return {};
}

}  // namespace zarvi::reword
