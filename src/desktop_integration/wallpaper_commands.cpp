/*
 * Two page commands that end in the same apply step but differ in where they run. The one that
 * carries image bytes reads its arguments and the folder up front, then moves them into a blocking
 * job that writes the file and applies it. The other does no file work and answers before it
 * returns. Each early failure rejects and returns at once.
 */
#include "desktop_integration/wallpaper_commands.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "base/utf8.h"
#include "desktop_integration/wallpaper.h"
#include "shell/answer_blocking.h"

namespace zarvi::desktop_integration {

namespace fs = std::filesystem;

void desktop_set_wallpaper_bytes_command(shell::App& app, shell::Invocation& call) {
  const base::Args args = call.take_args();
  Result<std::vector<std::uint8_t>> bytes = args.get<std::vector<std::uint8_t>>("bytes");
  if (!bytes) return call.responder().reject(std::move(bytes).error());
  Result<std::string> ext = args.get<std::string>("ext");
  if (!ext) return call.responder().reject(std::move(ext).error());
  Result<std::string> target = args.get<std::string>("target");
  if (!target) return call.responder().reject(std::move(target).error());
  // Looked up before the job is made, so the job needs no reference to `app`.
  Result<fs::path> folder = app.local_app_data_dir();
  if (!folder) return call.responder().reject(std::move(folder).error());

  // The job owns all it captures, because this function may have returned by the time it runs.
  shell::answer_blocking(app.runtime(), std::move(call.responder()), "",
                         [folder = std::move(*folder), bytes = std::move(*bytes), ext = std::move(*ext),
                          target = std::move(*target)]() -> Result<void> {
                           // A view, not a copy: it stays valid because the vector lives in the
                           // job itself.
                           const std::string_view content(reinterpret_cast<const char*>(bytes.data()),
                                                          bytes.size());
                           const fs::path file = ZARVI_TRY(write_wallpaper_file(folder, content, ext));
                           // The image is already on disk here and stays there even when applying
                           // fails.
                           return apply_wallpaper(base::utf8_lossy(file.native()), target);
                         });
}

void desktop_set_wallpaper_command(shell::App& /*app*/, shell::Invocation& call) {
  const base::Args args = call.take_args();
  Result<std::string> path = args.get<std::string>("path");
  if (!path) return call.responder().reject(std::move(path).error());
  Result<std::string> target = args.get<std::string>("target");
  if (!target) return call.responder().reject(std::move(target).error());
  Result<void> applied = apply_wallpaper(*path, *target);
  if (!applied) return call.responder().reject(std::move(applied).error());
  call.responder().resolve(nullptr);
}

}  // namespace zarvi::desktop_integration
