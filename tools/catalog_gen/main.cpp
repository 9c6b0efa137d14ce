// zarvi_catalog_gen: builds the embedded asset catalog from a frontend folder at build time.
//   zarvi_catalog_gen --frontend DIR --out-dir DIR [--depfile FILE] [--quality 0..11] [--jobs N]
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "catalog_gen/catalog_emit.h"
#include "catalog_gen/catalog_model.h"

namespace {

// Returns the status instead of exiting, so main can write `return usage(...)`; 64 keeps
// command-line mistakes apart from the 1 used for build and write failures.
int usage(const char* message) {
  std::fprintf(stderr,
               "zarvi_catalog_gen: %s\n"
               "usage: zarvi_catalog_gen --frontend DIR --out-dir DIR [--depfile FILE] [--quality 0..11] "
               "[--jobs N]\n",
               message);
  return 64;
}

// Accepts text only if strtoul consumes it to the end: "12x" stops at 'x' and fails. An overflow
// yields ULONG_MAX, as does "-1", so callers must also check an upper bound.
bool parse_number(std::string_view text, unsigned long& value) {
  if (text.empty()) return false;
  char* end = nullptr;
  // strtoul needs a terminating NUL, which a string_view does not promise.
  const std::string copy(text);
  value = std::strtoul(copy.c_str(), &end, 10);
  return end != nullptr && *end == '\0';
}

}  // namespace

int main(int argc, char** argv) {
  std::filesystem::path frontend;
  zarvi::catalog_gen::EmitPaths paths;
  zarvi::catalog_gen::BuildOptions options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view flag = argv[i];
    // Tested before the flag's name, so an unknown flag in last place gets this message too.
    if (i + 1 >= argc) return usage("every option takes a value");
    const std::string_view value = argv[++i];
    unsigned long number = 0;
    if (flag == "--frontend") {
      frontend = value;
    } else if (flag == "--out-dir") {
      paths.out_dir = value;
    } else if (flag == "--depfile") {
      paths.depfile = value;
    } else if (flag == "--quality" && parse_number(value, number) && number <= 11) {
      options.quality = static_cast<int>(number);
    } else if (flag == "--jobs" && parse_number(value, number) && number <= 1024) {
      options.jobs = static_cast<unsigned>(number);
    } else {
      // Known flags with bad values also end here: "--quality 12" parses, fails the limit of 11,
      // and matches no later branch.
      return usage("unknown option or bad value");
    }
  }
  // Checked after the loop because options may come in any order; the depfile may stay empty.
  if (frontend.empty() || paths.out_dir.empty()) return usage("--frontend and --out-dir are required");

  auto model = zarvi::catalog_gen::build_catalog(frontend, options);
  if (!model) {
    std::fprintf(stderr, "zarvi_catalog_gen: %s\n", model.error().c_str());
    return 1;
  }
  if (auto written = zarvi::catalog_gen::emit_catalog(*model, paths); !written) {
    std::fprintf(stderr, "zarvi_catalog_gen: %s\n", written.error().c_str());
    return 1;
  }
  return 0;
}
