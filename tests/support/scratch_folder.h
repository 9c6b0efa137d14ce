// A fresh folder under the temporary folder for one test (mkdtemp, so tests running side by side
// never share one), removed with everything in it when the object goes away.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace zarvi::testing {

class ScratchFolder {
 public:
  // The folder's name starts with "zarvi-<tag>-".
  explicit ScratchFolder(std::string_view tag = "test");
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  ~ScratchFolder();

  // Resolved, so that paths the program canonicalizes compare equal to ours.
  [[nodiscard]] const std::filesystem::path& path() const noexcept { return path_; }

  // Writes `content` to `relative` (folders created as needed) and answers the full path.
  std::filesystem::path write(const std::filesystem::path& relative, std::string_view content) const;

  // A file's whole content; empty when it cannot be read.
  [[nodiscard]] static std::string read(const std::filesystem::path& file);

 private:
  std::filesystem::path path_;
};

}  // namespace zarvi::testing
