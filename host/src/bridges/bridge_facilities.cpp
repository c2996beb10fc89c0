#include "bridge_facilities.h"

#include <gtk/gtk.h>

#include "cookie_store.h"
#include "downloads.h"
#include "external_facilities.h"
#include "host_app.h"
#include "http_bridge.h"
#include "media_permissions.h"
#include "notifications.h"
#include "permissions.h"
#include "shell_open.h"

namespace mavoli {
namespace {

// Owns the cookie store and the HTTP bridge, and installs the full command check: the bridge is
// what knows which window owns a request id.
class HttpBridgeFacility final : public Facility {
 public:
  std::string_view name() const override { return "HTTP bridge"; }

  Expected<StartUp> install(HostApp& app) override {
    auto scope = HttpScope::from_service_url(app.options().service_url);
    if (!scope) return Failure{scope.error()};
    cookies_ = std::make_unique<CookieStore>((app.paths().cache_dir / ".cookies").string());
    HttpBridgeConfig config;
    config.extra_ca_file = app.options().extra_ca.value_or("");
    config.user_agent = app.config().product_name + "/" + app.config().version;
    auto bridge = HttpBridge::create(scope.value(), *cookies_, config);
    if (!bridge) return Failure{bridge.error()};
    bridge_ = bridge.value();
    bridge_->register_commands(app.router());
    app.router().set_policy(make_command_policy(
        [scope = scope.value()](std::string_view url) { return scope.check(url); }, bridge_));
    return StartUp::kContinue;
  }

  void window_created(HostApp&, HostWindow& window) override {
    // A page that navigates or reloads leaves its requests and bodies behind: drop them.
    struct Link {
      std::weak_ptr<HttpBridge> bridge;
      std::string label;
    };
    g_signal_connect_data(
        window.view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
          auto* link = static_cast<Link*>(data);
          if (event != WEBKIT_LOAD_COMMITTED) return;
          if (auto bridge = link->bridge.lock()) bridge->release_window(link->label);
        }),
        std::make_unique<Link>(Link{bridge_, window.label}).release(),
        [](gpointer data, GClosure*) { std::unique_ptr<Link>(static_cast<Link*>(data)); }, GConnectFlags{});
  }

  void window_closing(HostApp&, HostWindow& window) override {
    if (bridge_) bridge_->release_window(window.label);
  }

  void before_exit(HostApp&) override {
    bridge_.reset();   // stops the network thread
    cookies_.reset();  // writes what is not yet saved
  }

 private:
  std::unique_ptr<CookieStore> cookies_;
  std::shared_ptr<HttpBridge> bridge_;
};

class ShellOpenFacility final : public Facility {
 public:
  std::string_view name() const override { return "shell open"; }
  Expected<StartUp> install(HostApp& app) override {
    register_shell_commands(app.router());
    return StartUp::kContinue;
  }
  void window_created(HostApp&, HostWindow& window) override {
    add_external_link_rule(window.content_manager.get());
  }
};

class NotificationsFacility final : public Facility {
 public:
  std::string_view name() const override { return "notifications"; }
  Expected<StartUp> install(HostApp& app) override {
    notifications_ = std::make_unique<Notifications>(app.config().product_name, app.config().identifier);
    HostApp* host = &app;
    notifications_->register_commands(app.router(), [host](const std::string& label) {
      HostWindow* window = host->windows().find(label);
      return window && gtk_window_is_active(window->window);
    });
    return StartUp::kContinue;
  }
  Notifications* notifications() const { return notifications_.get(); }

 private:
  std::unique_ptr<Notifications> notifications_;
};

class DownloadsFacility final : public Facility {
 public:
  std::string_view name() const override { return "downloads"; }
  Expected<StartUp> install(HostApp&) override { return StartUp::kContinue; }
  void window_created(HostApp& app, HostWindow& window) override {
    // Every window shares one web context: attach once, when the first window brings it.
    if (attached_) return;
    attached_ = true;
    auto* notifications = app.find_facility<NotificationsFacility>();
    handle_downloads(webkit_web_view_get_context(window.view), download_folder(app.options().data_dir),
                     notifications ? notifications->notifications() : nullptr);
  }

 private:
  bool attached_ = false;
};

class WebPermissionsFacility final : public Facility {
 public:
  std::string_view name() const override { return "web permissions"; }
  Expected<StartUp> install(HostApp&) override { return StartUp::kContinue; }
  void window_created(HostApp&, HostWindow& window) override { handle_permission_requests(window.view); }
};

}  // namespace

std::unique_ptr<Facility> make_http_bridge_facility() {
  return std::make_unique<HttpBridgeFacility>();
}
std::unique_ptr<Facility> make_shell_open_facility() {
  return std::make_unique<ShellOpenFacility>();
}
std::unique_ptr<Facility> make_notifications_facility() {
  return std::make_unique<NotificationsFacility>();
}
std::unique_ptr<Facility> make_downloads_facility() {
  return std::make_unique<DownloadsFacility>();
}
std::unique_ptr<Facility> make_web_permissions_facility() {
  return std::make_unique<WebPermissionsFacility>();
}

}  // namespace mavoli
