/*
 * Builds the help text afresh on each call, joining fixed literals with the public address and the
 * example site.
 */
#include "app/usage_text.h"

#include "context/identity.h"

namespace zarvi::app {

// In the pasted-link line, 9 characters stand before the address and 12 after it, counting the two
// spaces, so its description starts at column 40 only with an address of 19 characters. The
// ellipsis counts as one character although it takes several bytes.
std::string usage_text() {
  using context::kPublicAddress;
  // The view is copied into a string because the sum below joins strings and literals. For the
  // same reason the first literal is wrapped in std::string: two bare literals cannot be added,
  // while neighbouring ones are merged by the compiler.
  const std::string example_site(kExampleSite);
  // Line 7's link is sized by the public address; the unit test holds its column at 40.
  return std::string(
             "Zarvi - the desktop app, run as a command line.\n"
             "\n"
             "Usage:\n"
             "  Zarvi                                 launch the desktop app (GUI)\n"
             "  Zarvi <tool-id> [--flags]             render a tool headlessly and exit\n"
             "  Zarvi run <tool-id> [--flags]         the same, spelled out\n"
             "  Zarvi <") +
         std::string(kPublicAddress) +
         "/#/tool/\u2026>  render a pasted link (later --flags win)\n"
         "\n"
         "Options:\n"
         "  -o, --output <path>   write the export here (`-` for stdout).\n"
         "                        Absent \u21D2 <tool-id>.<ext> in the current directory.\n"
         "  -f, --format <fmt>    export format (png, svg, pdf, \u2026). Absent \u21D2 the tool's first.\n"
         "      --<key>=<value>   any tool input or reserved URL param (url, width, dpi, c2pa, \u2026).\n"
         "  -h, --help            this help.\n"
         "  -V, --version         version.\n"
         "\n"
         "Examples:\n"
         "  Zarvi qr-code --url=" + example_site + " --output=qr.png\n"
         "  Zarvi qr-code --url=" + example_site + " --format=svg -o -   > qr.svg\n"
         "  Zarvi color-palette --format=svg --output=palette.svg\n"
         "\n"
         "Environment:\n"
         "  ZARVI_CLI_TIMEOUT=<seconds>   render watchdog (default 90).\n"
         "  ZARVI_RENDER_IDLE=<seconds>   how long the render endpoint waits with no work\n"
         "                                before it exits (default 900, 0 to stay up).\n"
         "\n"
         "The desktop bundle also carries the full Node CLI. Commands such as `list`,\n"
         "`describe`, `batch`, `preflight`, `validate`, `completion`, and `tui` are\n"
         "forwarded to it with the app's embedded tools and catalog.\n";
}

}  // namespace zarvi::app
