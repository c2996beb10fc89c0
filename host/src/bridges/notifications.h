// Desktop notifications through the freedesktop notification service (org.freedesktop.Notifications
// on the session bus).
//
// Commands answered here: notification.is_permission_granted (true when the service is on the bus
// or can be started by it), notification.request_permission and notification.permission_state
// ("granted" / "denied", by the same test; there is nothing to ask the user), and
// notification.notify {title, body}. A notification is shown only while the calling window lacks
// the input focus: the interface checks that itself, and the host checks it again. The other
// notification commands of the granted table have no handler and answer "not supported".
#pragma once

#include <gio/gio.h>

#include <functional>
#include <optional>
#include <string>

#include "command_router.h"
#include "expected.h"
#include "glib_handles.h"

namespace mavoli {

class Notifications {
 public:
  explicit Notifications(std::string app_name = "Mavoli", std::string app_icon = "com.mavoli.desktop");

  // Whether a notification service is reachable; answered on the calling thread's main context.
  void check_service(std::function<void(bool available)> done);
  // Shows one notification. Markup in the body is escaped where the service would interpret it.
  void show(const std::string& title, const std::string& body, std::function<void(Status)> done);

  // `window_has_focus(label)` is asked before every notify from the page.
  void register_commands(CommandRouter& router,
                         std::function<bool(const std::string& label)> window_has_focus);

 private:
  void with_bus(std::function<void(GDBusConnection*)> use);
  void with_body_markup(GDBusConnection* bus, std::function<void(bool)> use);

  std::string app_name_;
  std::string app_icon_;
  GObjectPtr<GDBusConnection> bus_;
  std::optional<bool> body_markup_;
};

}  // namespace mavoli
