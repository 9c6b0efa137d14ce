// Where a command-line job's export goes (cli_write): standard output for "-o -", else the
// output path, else the base name of the file name the page proposed, else "zarvi-export", all in
// the current folder when relative. Each call writes again: a file is replaced, standard output
// appended to.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "automation/launch_mode.h"
#include "base/result.h"
#include "platform/atomic_file.h"

namespace zarvi::automation::cli_job {

inline constexpr std::string_view kDefaultExportName = "zarvi-export";

// The last path component of the page's proposal; a name that is empty, "." or "..", or holds a
// NUL byte, gives kDefaultExportName. The page cannot choose the folder.
[[nodiscard]] std::string export_file_name(std::optional<std::string_view> page_filename);

// The file a job without standard output writes to.
[[nodiscard]] std::string output_path(const RunRequest& request,
                                      const std::optional<std::string>& page_filename);

struct OutputStreams {
  int out = 1;
  int err = 2;
};

// Writes the export and the "\rzarvi: wrote {n} bytes to {where}" line. Errors are the page's
// answer: the system's text for standard output, "could not write {path}: {error}" for a file.
// A file replaced through a temporary one is put in place through `commit`, when given.
[[nodiscard]] Result<void> write_export(const RunRequest& request, std::string_view bytes,
                                        const std::optional<std::string>& page_filename, OutputStreams streams = {},
                                        const platform::CommitStep* commit = nullptr);

}  // namespace zarvi::automation::cli_job
