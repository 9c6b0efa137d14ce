// One graphical instance per user (platform/single_instance.h). The claim comes before anything
// of the window is built, so a second launch hands its command line and working folder over and
// ends without a display connection; the running instance then hears of it on its main thread.
#pragma once

#include <functional>
#include <memory>
#include <string_view>

#include "platform/single_instance_message.h"
#include "shell/app.h"
#include "shell/plugin.h"

namespace zarvi::app {

// Called on the main thread with the second launch's whole command line (program path first) and
// the folder it was started in.
using SecondInstanceCallback = std::function<void(shell::App&, platform::LaunchHandOver)>;

enum class InstanceClaimed { First, HandedOver };

struct GuiInstanceClaim {
  InstanceClaimed claimed;
  // The plugin "single-instance" of the first instance: it keeps the channel open and, once the
  // application is ready, passes second launches to the callback. Null when handed over.
  std::unique_ptr<shell::Plugin> plugin;
};

// Claims the instance for `launch`. A channel that cannot be set up is noted on standard error
// ("[desktop] single instance unavailable: …") and this process runs as the first instance.
[[nodiscard]] GuiInstanceClaim claim_gui_instance(std::string_view identifier, const platform::LaunchHandOver& launch,
                                                  SecondInstanceCallback on_second_instance);

}  // namespace zarvi::app
