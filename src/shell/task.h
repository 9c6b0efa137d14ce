// A unit of work handed to another thread (a runtime pool or the main thread). Move-only, so a
// task can own what it carries, such as a command's responder.
#pragma once

#include <functional>

namespace zarvi::shell {

using Task = std::move_only_function<void()>;

}  // namespace zarvi::shell
