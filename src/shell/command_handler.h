// The application's own command dispatcher: called on the main thread for every page command
// that is not a framework command. It either answers (now, or later through the responder it
// moves into a task) and reports Handled::Yes, or leaves the call alone with Handled::No, and the
// shell answers "Command {name} not found".
#pragma once

#include <functional>

#include "shell/invocation.h"

namespace zarvi::shell {

class App;

enum class Handled { Yes, No };

using CommandHandler = std::function<Handled(App&, Invocation&)>;

}  // namespace zarvi::shell
