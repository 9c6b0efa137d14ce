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

// The temporary files of an earlier staging, which held no lock: "." + a model file's name + "."
// + six letters or digits.
bool is_earlier_staging_temporary(std::string_view name) {
  constexpr std::size_t kRandomLength = 6;
  if (!name.starts_with('.') || name.size() < 1 + 1 + kRandomLength) return false;
  const std::string_view random = name.substr(name.size() - kRandomLength);
  const std::string_view file = name.substr(1, name.size() - 1 - 1 - kRandomLength);
  if (name[name.size() - kRandomLength - 1] != '.' || !std::ranges::all_of(random, [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
      })) {
    return false;
  }
  return std::ranges::any_of(kRewordModelFiles, [file](std::string_view model_file) {
    return fs::path(model_file).filename().native() == file;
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
  // Staging is the only writer of the model folder: what a killed staging left goes first.
  for (const fs::path& folder : {model_dir, model_dir / "onnx"}) {
    platform::remove_abandoned_temporaries(folder, is_earlier_staging_temporary);
  }
  std::error_code error;
  fs::create_directories(parent, error);
  if (error) return fail("mkdir " + parent.string() + ": " + error.message());
  const Result<void> written = platform::replace_file_atomically(target, bytes, 0644);
  if (!written) return fail("write " + target.string() + ": " + written.error());
  return {};
}

}  // namespace zarvi::reword
