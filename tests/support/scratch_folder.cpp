/*
 * Makes a folder with a unique name on construction and removes it on destruction; files in it are
 * written and read whole, as bytes.
 */
#include "support/scratch_folder.h"

#include <stdlib.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace zarvi::testing {

ScratchFolder::ScratchFolder(std::string_view tag) {
  std::string pattern = (std::filesystem::temp_directory_path() / ("zarvi-" + std::string(tag) + "-XXXXXX")).string();
  // mkdtemp overwrites the X characters in place, so afterwards pattern holds the name of the
  // folder it made.
  if (::mkdtemp(pattern.data()) == nullptr) {
    throw std::runtime_error("mkdtemp " + pattern + ": " + std::strerror(errno));
  }
  path_ = std::filesystem::canonical(pattern);
}

ScratchFolder::~ScratchFolder() {
  // With an error code a failed removal does not throw, which from a destructor would end the test
  // program.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::filesystem::path ScratchFolder::write(const std::filesystem::path& relative, std::string_view content) const {
  const std::filesystem::path file = path_ / relative;
  std::filesystem::create_directories(file.parent_path());
  // The stream is a temporary that closes at the end of this statement, so the content is flushed
  // before the path is returned.
  std::ofstream(file, std::ios::binary | std::ios::trunc)
      .write(content.data(), static_cast<std::streamsize>(content.size()));
  return file;
}

std::string ScratchFolder::read(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace zarvi::testing
