/*
 * Turns the reason a web process ended into fixed words.
 */
#include "shell/web_process_end.h"

namespace zarvi::shell {

std::string_view web_process_end_text(WebProcessEnd end) noexcept {
  switch (end) {
    case WebProcessEnd::Crashed:
      return "crashed";
    case WebProcessEnd::ExceededMemoryLimit:
      return "exceeded its memory limit";
    case WebProcessEnd::Ended:
      return "was ended";
  }
  // Only a value outside the enumerators gets here.
  return "crashed";
}

}  // namespace zarvi::shell
