/*
 * Wraps the HTTP bridge, link opening, notifications, downloads and web permissions as facilities
 * of the application. Their install steps hook commands and routes into it, and their window steps
 * attach handlers to each new window or to the web context. The downloads facility looks up the
 * bridge and the notifications by type during its install, so both have to be installed before it.
 * Callbacks capture the application by plain pointer, so it must outlive them.
 */
#include "bridge_facilities.h"

#include <gtk/gtk.h>

#include "cookie_store.h"
#include "downloads.h"
#include "external_facilities.h"
#include "host_app.h"
#include "http_bridge.h"
#include "http_stream_route.h"
#include "media_permissions.h"
#include "notifications.h"
#include "permissions.h"
#include "saved_downloads.h"
#include "shell_open.h"

namespace mavoli {
namespace {

// Owns the cookie store and the HTTP bridge.
class HttpBridgeFacilityImpl final : public HttpBridgeFacility {
 public:
  HttpBridgeFacilityImpl(HttpScope scope, std::shared_ptr<FileHandles> files)
      : scope_(std::move(scope)), files_(std::move(files)) {}

  std::string_view name() const override { return "HTTP bridge"; }

  std::shared_ptr<const HttpHandleOwners> handle_owners() const override { return bridge_; }
  // Weak, so that whoever holds it does not itself keep the bridge alive after before_exit() lets
  // go.
  std::weak_ptr<HttpBridge> bridge() const { return bridge_; }

  Expected<StartUp> install(HostApp& app) override {
    cookies_ = std::make_unique<CookieStore>((app.paths().cache_dir / ".cookies").string());
    HttpBridgeConfig config;
    config.extra_ca_file = app.options().extra_ca.value_or("");
    // A product named Demo at version 1.2.0 sends "Demo/1.2.0".
    config.user_agent = app.config().product_name + "/" + app.config().version;
    auto bridge = HttpBridge::create(scope_, *cookies_, config);
    if (!bridge) return Failure{bridge.error()};
    bridge_ = bridge.value();
    bridge_->register_commands(app.router());
    // The lambda holds its own reference to the file table, so a lookup does not depend on this
    // facility's member.
    bridge_->set_file_lookup([files = files_](std::string_view owner, std::string_view handle) {
      return files->find(owner, handle);
    });
    HostApp* host = &app;
    bridge_->set_progress_sink([host](const std::string& label, const nlohmann::json& payload) {
      host->emit_event(label, kUploadProgressEvent, payload);
    });
    app.add_scheme_route(std::string(kHttpStreamPrefix),
                         make_http_stream_route(bridge_, [host](WebKitWebView* view) -> std::string {
                           // The route is handed a view, while the bridge knows windows by label,
                           // so the view is mapped by search. A view that belongs to no registered
                           // window gives an empty label.
                           for (HostWindow* window : host->windows().all()) {
                             if (window->view == view) return window->label;
                           }
                           return {};
                         }));
    return StartUp::kContinue;
  }

  void window_created(HostApp&, HostWindow& window) override {
    // A page that navigates or reloads leaves its requests and bodies behind: drop them.
    struct Link {
      // Windows are destroyed after the exit clean-up, so the signal can still fire once the
      // bridge is gone; the weak pointer then yields nothing and the handler does no work.
      std::weak_ptr<HttpBridge> bridge;
      std::string label;
    };
    g_signal_connect_data(
        window.view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
          auto* link = static_cast<Link*>(data);
          // A load that has merely started can still fail and leave the old page in use; at commit
          // the new page has taken its place.
          if (event != WEBKIT_LOAD_COMMITTED) return;
          if (auto bridge = link->bridge.lock()) bridge->release_window(link->label);
        }),
        std::make_unique<Link>(Link{bridge_, window.label}).release(),
        [](gpointer data, GClosure*) { std::unique_ptr<Link>(static_cast<Link*>(data)); }, GConnectFlags{});
  }

  void window_closing(HostApp&, HostWindow& window) override {
    // The check covers a window that closes after before_exit() has dropped the bridge.
    if (bridge_) bridge_->release_window(window.label);
  }

  // The order matters: the bridge was built on the cookie store, so it has to let go before the
  // store saves its last changes and is destroyed.
  void before_exit(HostApp&) override {
    bridge_.reset();   // stops the network thread
    cookies_.reset();  // writes what is not yet saved
  }

 private:
  HttpScope scope_;
  std::shared_ptr<FileHandles> files_;
  std::unique_ptr<CookieStore> cookies_;
  std::shared_ptr<HttpBridge> bridge_;
};

// Keeps no state: the commands are registered once, while the link rule goes into the content
// manager of each window as it appears.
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
      // Looked up by label at each call instead of keeping a window pointer, so a window closed in
      // the meantime counts as not active.
      HostWindow* window = host->windows().find(label);
      return window && gtk_window_is_active(window->window);
    });
    return StartUp::kContinue;
  }
  // Null until install() has run. The object stays owned by this facility; callers borrow it.
  Notifications* notifications() const { return notifications_.get(); }

 private:
  std::unique_ptr<Notifications> notifications_;
};

class DownloadsFacility final : public Facility {
 public:
  std::string_view name() const override { return "downloads"; }
  Expected<StartUp> install(HostApp& app) override {
    auto* http = app.find_facility<HttpBridgeFacilityImpl>();
    auto* notifications = app.find_facility<NotificationsFacility>();
    // Without the HTTP bridge the command is not registered at all; without notifications a null
    // pointer is passed on.
    if (http) {
      register_saved_downloads(app.router(), http->bridge(), download_folder(app.options().data_dir),
                               notifications ? notifications->notifications() : nullptr);
    }
    return StartUp::kContinue;
  }
  void window_created(HostApp& app, HostWindow& window) override {
    // Every window shares one web context: attach once, when the first window brings it.
    if (attached_) return;
    attached_ = true;
    auto* notifications = app.find_facility<NotificationsFacility>();
    handle_downloads(webkit_web_view_get_context(window.view), download_folder(app.options().data_dir),
                     notifications ? notifications->notifications() : nullptr);
  }

 private:
  // Set at the first window and not cleared again; a second attachment would connect the download
  // handlers twice to the same context.
  bool attached_ = false;
};

// Nothing to prepare at install: the work is one request handler on each new view.
class WebPermissionsFacility final : public Facility {
 public:
  std::string_view name() const override { return "web permissions"; }
  Expected<StartUp> install(HostApp&) override { return StartUp::kContinue; }
  void window_created(HostApp&, HostWindow& window) override { handle_permission_requests(window.view); }
};

}  // namespace

// Returned as HttpBridgeFacility, not as plain Facility, so the caller can still reach
// handle_owners() before handing the object over for registration.
std::unique_ptr<HttpBridgeFacility> make_http_bridge_facility(HttpScope scope, std::shared_ptr<FileHandles> files) {
  return std::make_unique<HttpBridgeFacilityImpl>(std::move(scope), std::move(files));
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
