// The one origin the application's pages come from: a custom scheme answered by the shell from
// the embedded assets. Page commands go to a reserved path of the same origin.
#pragma once

#include <string>
#include <string_view>

namespace zarvi::shell {

inline constexpr std::string_view kAppScheme = "zarvi-app";
inline constexpr std::string_view kAppOrigin = "zarvi-app://localhost";
// Command calls are POSTed to this path followed by the percent-encoded command name.
inline constexpr std::string_view kIpcPathPrefix = "/__zarvi/ipc/";
// A raw answer to a call that came as a script message is fetched from this path, followed by
// its id.
inline constexpr std::string_view kIpcAnswerPathPrefix = "/__zarvi/ipc-answer/";

// A window's address: one with a scheme ("about:blank", "https://…") is used as it is; anything
// else names a page of the application origin ("index.html#/tool/x?y" →
// "zarvi-app://localhost/index.html#/tool/x?y").
[[nodiscard]] std::string resolve_window_url(std::string_view url);

[[nodiscard]] bool is_ipc_path(std::string_view path) noexcept;
[[nodiscard]] bool is_ipc_answer_path(std::string_view path) noexcept;

}  // namespace zarvi::shell
