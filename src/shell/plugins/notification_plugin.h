// The notification plugin ("plugin:notification|…"), on the desktop's notification service
// (libnotify). Without a session bus or a notification service, `notify` answers an error text.
//
//   is_permission_granted → true
//   request_permission, permission_state, check_permissions → "granted"
//   notify, show {title, body?} → null once the notification service took it
#pragma once

#include <memory>
#include <string>

#include "shell/plugin.h"

namespace zarvi::shell::plugins {

[[nodiscard]] std::unique_ptr<Plugin> notification_plugin(std::string app_name);

}  // namespace zarvi::shell::plugins
