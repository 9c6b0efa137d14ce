#include "reword/reword_clear.h"

#include <sys/stat.h>
#include <unistd.h>

#include <system_error>

namespace zarvi::reword {

namespace fs = std::filesystem;

Result<void> reword_remove_model_dir(const fs::path& model_dir) {
  struct stat info {};
  if (::stat(model_dir.c_str(), &info) == 0) {
    std::error_code error;
    fs::remove_all(model_dir, error);
    if (error) return fail("remove " + model_dir.string() + ": " + error.message());
  }
  // rmdir removes a folder only when it is empty: exactly the test wanted, with no race between a
  // look and the removal.
  const fs::path reword = model_dir.parent_path();
  if (::rmdir(reword.c_str()) == 0) {
    [[maybe_unused]] const int models_removed = ::rmdir(reword.parent_path().c_str());
  }
  return {};
}

}  // namespace zarvi::reword
