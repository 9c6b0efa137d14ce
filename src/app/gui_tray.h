// The tray of the graphical run: managed state that ties the tray logic of the desktop
// integration to the shell's indicator, clipboard, windows and exit. Registered by run_gui after
// the run's other state; a run without it (a test program) only shows its window.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "desktop_integration/tray.h"
#include "shell/app.h"
#include "shell/tray_icon.h"

namespace zarvi::app {

// The icon the tray shows: the context's default window icon (empty when it has none).
struct TrayIconSource {
  std::span<const std::uint8_t> rgba{};
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  // Names the private runtime folder the icon file is written to.
  std::string identifier{};
};

class GuiTray final : public desktop_integration::TrayDesktop {
 public:
  explicit GuiTray(TrayIconSource source) : source_(std::move(source)) {}

  // On the main thread. The application lives for the rest of the process.
  void ensure_and_show(shell::App& app);

  [[nodiscard]] Result<void> build_tray() override;
  void show_first_window() override;
  void read_clipboard_text(ClipboardTextHandler then) override;
  void exit(int code) override;
  [[nodiscard]] desktop_integration::DesktopEvents& events() override;

 private:
  // Writes the icon as a PNG into the private runtime folder, once per process.
  [[nodiscard]] Result<std::filesystem::path> icon_folder();

  TrayIconSource source_;
  desktop_integration::TrayFlag flag_;
  shell::App* app_ = nullptr;
  std::optional<std::filesystem::path> icon_folder_;
  std::unique_ptr<shell::TrayIcon> icon_;
};

}  // namespace zarvi::app
