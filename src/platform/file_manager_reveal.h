// Asks the desktop's file manager to show a file selected, through the session bus's
// org.freedesktop.FileManager1 service (ShowItems), when something owns that name.
#pragma once

#include <filesystem>

namespace zarvi::platform {

enum class FileManagerReached { Yes, No };

// No when there is no session bus or nobody owns the name. Yes once ShowItems with the file's
// "file://" URI is on its way: the reply is not waited for (the file manager may take its time
// opening a window, and the caller is the main thread).
[[nodiscard]] FileManagerReached show_in_file_manager(const std::filesystem::path& file);

}  // namespace zarvi::platform
