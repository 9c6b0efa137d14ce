// The program's one percent-encoding rule: ASCII letters, digits and "-", ".", "_", "~" stay;
// every other byte becomes "%" and two upper-case hex digits. Used for command-line flag values
// and for paths handed to the page.
#pragma once

#include <string>
#include <string_view>

namespace zarvi::base {

[[nodiscard]] std::string percent_encode(std::string_view bytes);

}  // namespace zarvi::base
