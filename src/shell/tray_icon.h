// The system tray icon on Linux: an AppIndicator (a StatusNotifierItem whose menu is exported
// over D-Bus) from libayatana-appindicator3. The library is loaded at run time, so a desktop
// without it gets an error value instead of a program that cannot start.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace zarvi::shell {

struct TrayMenuItem {
  std::string id;
  std::string text;
};

struct TrayIconSpec {
  std::string id;
  // "<icon_name>.png" in `icon_folder`, which the tray host reads.
  std::filesystem::path icon_folder;
  std::string icon_name;
  std::string tooltip;
  std::vector<TrayMenuItem> items;  // in menu order
  // The chosen item's id, on the main thread.
  std::function<void(std::string_view item_id)> on_item;
};

class TrayIcon {
 public:
  // The text of the error when the indicator library or one of its functions is missing.
  static constexpr std::string_view kLibraryMissing = "the appindicator library could not be loaded";

  // On the main thread, once GTK runs. The icon shows until the object is destroyed.
  [[nodiscard]] static Result<std::unique_ptr<TrayIcon>> create(TrayIconSpec spec);

  TrayIcon(const TrayIcon&) = delete;
  TrayIcon& operator=(const TrayIcon&) = delete;
  ~TrayIcon();

  struct Impl;

 private:
  explicit TrayIcon(std::unique_ptr<Impl> impl) noexcept;
  std::unique_ptr<Impl> impl_;
};

// PNG bytes of straight (not premultiplied) RGBA pixels, row by row.
[[nodiscard]] Result<std::string> encode_rgba_png(std::string_view rgba, std::uint32_t width, std::uint32_t height);

}  // namespace zarvi::shell
