/*
 * Claims the single-instance role early and wraps the outcome in a plugin that acts later. A
 * handed-over launch gets no plugin; a first instance gets one that holds the claim, or holds
 * nothing if the channel failed. The plugin starts the delivery of second launches at Ready and
 * gives the claim up at Exit.
 */
#include "app/gui_single_instance.h"

#include <cstdio>
#include <utility>

#include "platform/single_instance.h"

namespace zarvi::app {

namespace {

class SingleInstancePlugin : public shell::Plugin {
 public:
  SingleInstancePlugin(std::unique_ptr<platform::PrimaryInstance> primary, SecondInstanceCallback callback)
      : primary_(std::move(primary)), callback_(std::move(callback)) {}

  std::string_view name() const override { return "single-instance"; }

  void on_run_event(shell::App& app, const shell::RunEvent& event) override {
    // Without a channel the plugin stays registered but ignores events; it does the same once Exit
    // has reset the claim.
    if (!primary_) return;
    if (event.kind == shell::RunEventKind::Ready) {
      // Only now: the windows exist, so a launch that came while the program started is shown
      // to the page like any later one.
      primary_->on_second_launch([&app, callback = callback_](platform::LaunchHandOver launch) {
        // Posting is what brings the callback onto the main thread, as its type demands; `mutable`
        // lets the stored launch be moved into it.
        app.post_to_main([&app, callback, launch = std::move(launch)]() mutable { callback(app, std::move(launch)); });
      });
    } else if (event.kind == shell::RunEventKind::Exit) {
      primary_.reset();
    }
  }

 private:
  std::unique_ptr<platform::PrimaryInstance> primary_;
  SecondInstanceCallback callback_;
};

}  // namespace

GuiInstanceClaim claim_gui_instance(std::string_view identifier, const platform::LaunchHandOver& launch,
                                    SecondInstanceCallback on_second_instance) {
  std::unique_ptr<platform::PrimaryInstance> primary;
  Result<platform::InstanceClaim> claim =
      platform::claim_single_instance(platform::single_instance_folder(identifier), launch);
  if (!claim) {
    std::fprintf(stderr, "[desktop] single instance unavailable: %s\n", claim.error().c_str());
  } else if (claim->role == platform::InstanceRole::HandedOver) {
    return {.claimed = InstanceClaimed::HandedOver, .plugin = nullptr};
  } else {
    primary = std::move(claim->primary);
  }
  return {.claimed = InstanceClaimed::First,
          .plugin = std::make_unique<SingleInstancePlugin>(std::move(primary), std::move(on_second_instance))};
}

}  // namespace zarvi::app
