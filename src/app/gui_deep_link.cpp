/*
 * Registers link schemes as a start-up step: the factory moves the settings into a plugin, whose
 * initialize passes one handler entry for each scheme to the platform code.
 */
#include "app/gui_deep_link.h"

#include <cstdio>
#include <utility>

#include "platform/deep_link_registration.h"

namespace zarvi::app {

namespace {

class DeepLinkPlugin : public shell::Plugin {
 public:
  explicit DeepLinkPlugin(DeepLinkSettings settings) : settings_(std::move(settings)) {}

  std::string_view name() const override { return "deep-link"; }

  Result<void> initialize(shell::App& /*app*/) override {
    for (const std::string& scheme : settings_.schemes) {
      // The desktop id is derived from the identifier alone, so with two schemes both
      // registrations carry the same id and differ only in the scheme.
      const platform::LinkHandlerEntry entry{.scheme = scheme,
                                             .desktop_id = platform::link_handler_desktop_id(settings_.identifier),
                                             .name = settings_.product_name,
                                             .executable = settings_.executable};
      // A failure does not end the loop; later schemes are still tried.
      if (const auto registered = platform::register_link_handler(entry); !registered) {
        std::fprintf(stderr, "[desktop] could not register %s:// links: %s\n", scheme.c_str(),
                     registered.error().c_str());
      }
    }
    return {};
  }

 private:
  DeepLinkSettings settings_;
};

}  // namespace

std::unique_ptr<shell::Plugin> deep_link_plugin(DeepLinkSettings settings) {
  return std::make_unique<DeepLinkPlugin>(std::move(settings));
}

}  // namespace zarvi::app
