/*
 * Delivers an export to standard output or to a file, then reports the byte count on the error
 * stream. The request decides first: standard output wins over an output path, and the page's
 * proposed name counts only when neither is given. The status line follows a successful write, so
 * a failed export returns its error without one.
 */
#include "automation/cli_job/output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "base/frames.h"
#include "platform/atomic_file.h"

namespace zarvi::automation::cli_job {

namespace {

std::string wrote_line(std::size_t n, std::string_view where) {
  return "\rzarvi: wrote " + std::to_string(n) + " bytes to " + std::string(where) + "\n";
}

}  // namespace

std::string export_file_name(std::optional<std::string_view> page_filename) {
  if (!page_filename) return std::string(kDefaultExportName);
  std::string_view name = *page_filename;
  // Backslashes too: a page written for another platform may propose "folder\name".
  if (const std::size_t cut = name.find_last_of("/\\"); cut != std::string_view::npos) name.remove_prefix(cut + 1);
  // The cut can leave nothing: "charts/" ends up empty and takes the default name, while
  // "../a.svg" becomes "a.svg". The two dot names would mean a folder, not a file.
  if (name.empty() || name == "." || name == ".." || name.find('\0') != std::string_view::npos) {
    return std::string(kDefaultExportName);
  }
  return std::string(name);
}

std::string output_path(const RunRequest& request, const std::optional<std::string>& page_filename) {
  // A path from the request is used whole, folders included; only the page's proposal is reduced
  // to a base name.
  if (request.output) return *request.output;
  return export_file_name(page_filename ? std::optional<std::string_view>(*page_filename) : std::nullopt);
}

Result<void> write_export(const RunRequest& request, std::string_view bytes,
                          const std::optional<std::string>& page_filename, OutputStreams streams,
                          const platform::CommitStep* commit) {
  if (request.to_stdout) {
    // Anything stdio still holds for standard output goes before the export.
    if (std::fflush(stdout) != 0) return fail(std::strerror(errno));
    // Written straight to the descriptor: nothing is left in a buffer when the job ends.
    ZARVI_TRY(base::write_all(streams.out, bytes));
    // The export has already been delivered here, so a status line that cannot be written does not
    // turn success into an error.
    [[maybe_unused]] const Result<void> reported = base::write_all(streams.err, wrote_line(bytes.size(), "stdout"));
    return {};
  }
  const std::string path = output_path(request, page_filename);
  platform::AtomicWriteOptions options = platform::kUserNamedFile;
  options.commit = commit;
  if (auto written = platform::write_file_atomically(path, bytes, options); !written) {
    return fail("could not write " + path + ": " + base::whole_file_error_text(written.error()));
  }
  [[maybe_unused]] const Result<void> reported = base::write_all(streams.err, wrote_line(bytes.size(), path));
  return {};
}

}  // namespace zarvi::automation::cli_job
