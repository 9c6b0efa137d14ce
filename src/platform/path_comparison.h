// When two path texts name the same path on this platform, without asking the file system.
// On Linux "/" is the only separator ("\" is an ordinary character of a file name), so
// "a\b" and "a/b" are different paths. Within that: repeated "/", "." components after the
// first and a trailing "/" do not count; ".." is kept as it is (no resolving), and names compare
// byte for byte (letter case counts). A leading "./" stays: "./a" and "a" are not the same text
// path, as for the standard library's component iteration.
#pragma once

#include <string>
#include <string_view>

namespace zarvi::platform {

// A text that is equal for two paths exactly when they are the same path under the rule above;
// meant as a set or map key.
[[nodiscard]] std::string path_comparison_key(std::string_view path);

[[nodiscard]] bool same_path(std::string_view a, std::string_view b);

}  // namespace zarvi::platform
