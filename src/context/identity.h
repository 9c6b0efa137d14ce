// Who the program is: the values every part names it by. Constants of the build.
#pragma once

#include <string_view>

#include "context/version.h"

namespace zarvi::context {

inline constexpr std::string_view kProductName = "Zarvi";
inline constexpr std::string_view kVersion = ZARVI_VERSION;
// Names the per-user application-data and config folders.
inline constexpr std::string_view kIdentifier = "app.zarvi.Desktop";
// The web application's public address: tool links in the usage text and the product in the user
// agents.
inline constexpr std::string_view kPublicAddress = "https://zarvi.tools";

}  // namespace zarvi::context
