// A fresh, private (0700) profile folder for a browser launched without one, removed with
// everything in it when the owner goes (after the browser has ended).
#pragma once

#include <filesystem>
#include <utility>

#include "base/result.h"

namespace zarvi::capture::devtools {

class TempProfile {
 public:
  // Under the system's temporary folder, named "zarvi-browser-" and six random characters.
  [[nodiscard]] static Result<TempProfile> create();

  TempProfile(TempProfile&& other) noexcept : path_(std::exchange(other.path_, {})) {}
  TempProfile& operator=(TempProfile&&) = delete;
  TempProfile(const TempProfile&) = delete;
  TempProfile& operator=(const TempProfile&) = delete;
  ~TempProfile();

  [[nodiscard]] const std::filesystem::path& path() const noexcept { return path_; }

 private:
  explicit TempProfile(std::filesystem::path path) : path_(std::move(path)) {}

  std::filesystem::path path_;
};

}  // namespace zarvi::capture::devtools
