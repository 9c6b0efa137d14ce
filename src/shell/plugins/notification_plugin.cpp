/*
 * Shows desktop notifications for the page through libnotify and answers the permission questions
 * with fixed values. The plugin parses the arguments and passes them to show_notification, which
 * sets the library up on first use and turns a failure into an error text.
 */
#include "shell/plugins/notification_plugin.h"

#include <libnotify/notify.h>

#include <utility>


namespace zarvi::shell::plugins {

namespace {

Result<void> show_notification(const std::string& app_name, const std::string& title, const std::string& body) {
  // The library's set-up is process-wide, so it is skipped once done, and the name given the first
  // time stays in force.
  if (!notify_is_initted() && !notify_init(app_name.c_str())) {
    return fail("Notifications are not available: the notification service could not be set up.");
  }
  NotifyNotification* notification = notify_notification_new(title.c_str(), body.empty() ? nullptr : body.c_str(), nullptr);
  GError* error = nullptr;
  const gboolean shown = notify_notification_show(notification, &error);
  // Drops the reference that notify_notification_new gave us, on success and failure alike.
  // `error` is a separate allocation and stays readable.
  g_object_unref(notification);
  if (shown) return {};
  // The message is copied because g_error_free releases it.
  std::string reason = error != nullptr ? error->message : "no reason given";
  if (error != nullptr) g_error_free(error);
  return fail("Notifications are not available: " + reason);
}

class NotificationPlugin final : public Plugin {
 public:
  explicit NotificationPlugin(std::string app_name) : app_name_(std::move(app_name)) {}

  std::string_view name() const override { return "notification"; }

  Handled invoke(App&, std::string_view command, Invocation& call) override {
    if (command == "is_permission_granted") {
      call.responder().resolve(true);
    } else if (command == "request_permission" || command == "permission_state" || command == "check_permissions") {
      call.responder().resolve("granted");
    } else if (command == "notify" || command == "show") {
      const base::Args args = call.args();
      // The lambda gives ZARVI_TRY a Result to return into. A missing `title` is an error, while a
      // missing `body` becomes "" and is then passed to libnotify as null.
      auto shown = [&]() -> Result<nlohmann::json> {
        const std::string title = ZARVI_TRY(args.get<std::string>("title"));
        const std::string body = ZARVI_TRY(args.get<std::optional<std::string>>("body")).value_or("");
        ZARVI_TRY(show_notification(app_name_, title, body));
        return nlohmann::json(nullptr);
      }();
      call.responder().respond(std::move(shown));
    } else {
      return Handled::No;
    }
    return Handled::Yes;
  }

 private:
  std::string app_name_;
};

}  // namespace

std::unique_ptr<Plugin> notification_plugin(std::string app_name) {
  return std::make_unique<NotificationPlugin>(std::move(app_name));
}

}  // namespace zarvi::shell::plugins
