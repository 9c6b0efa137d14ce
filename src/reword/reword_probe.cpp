/*
 * Stats each listed file under the folder; any failure counts as missing, one from denied access
 * included.
 */
#include "reword/reword_probe.h"

#include <sys/stat.h>

#include "reword/reword_model_dir.h"

namespace zarvi::reword {

bool reword_probe(const std::filesystem::path& model_dir) noexcept {
  for (const std::string_view name : kRewordModelFiles) {
    struct stat info {};
    if (::stat((model_dir / name).c_str(), &info) != 0) return false;
  }
  return true;
}

}  // namespace zarvi::reword
