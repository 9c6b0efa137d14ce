// What a browser launch is asked for. Everything not named here (flags for a quiet, closed
// machine, the DevTools pipe) is the driver's own choice.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "platform/child_environment.h"

namespace zarvi::capture::devtools {

enum class Headless { Yes, No };

// Where the browser's own standard output and error go; it is chatty, so nowhere by default.
enum class BrowserOutput { Discard, Inherit };

struct WindowSize {
  std::uint32_t width;
  std::uint32_t height;
};

struct LaunchOptions {
  Headless headless = Headless::Yes;
  // The profile folder; absent: a fresh private folder that goes with the browser.
  std::optional<std::filesystem::path> user_data_dir{};
  std::optional<WindowSize> window_size{};
  // The browser program; absent: the first one find_installed_browser() finds.
  std::optional<std::filesystem::path> executable{};
  // Changes to the environment the browser starts with (DISPLAY for a visible window, …).
  std::vector<platform::EnvChange> environment{};
  BrowserOutput output = BrowserOutput::Discard;
  // How long the browser has to start and answer its first DevTools call.
  std::chrono::milliseconds startup_timeout = std::chrono::seconds(30);
};

}  // namespace zarvi::capture::devtools
