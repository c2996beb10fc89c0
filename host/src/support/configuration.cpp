#include "configuration.h"

#include "app_origin.h"
#include "updater_public_key_value.h"
#include "version.h"

namespace mavoli {
namespace {

WindowConfig main_window_config() {
  WindowConfig main;
  main.label = "main";
  main.url = app_url("/index.html");
  main.title = "Mavoli";
  main.width = 1200;
  main.height = 800;
  main.min_width = 800;
  main.min_height = 600;
  main.resizable = true;
  main.closable = true;
  // The interface draws its own title bar, drag area and window buttons.
  main.decorated = false;
  main.maximized = false;
  main.fullscreen = false;
  main.visible = true;
  main.focused = true;
  // Not set on purpose: a position (the window manager places the window), centring, always on
  // top/bottom, all workspaces, skip-taskbar, transparency. GTK 3 draws no shadow of its own for an
  // undecorated window; the compositor adds the usual one. Zoom hot keys stay off because WebKitGTK
  // has none unless the host binds them, and files dropped on the window reach the page as ordinary
  // drag-and-drop events because the host installs no drop handler of its own.
  return main;
}

Configuration make_shipped_configuration() {
  Configuration config;
  config.product_name = "Mavoli";
  config.version = std::string(build_version());
  config.identifier = "com.mavoli.desktop";
  config.deep_link_scheme = "mavoli";
  config.windows.push_back(main_window_config());
  config.default_icon_path = "/logo/mavoli-256.png";
  config.updater_manifest_path = "/api/desktop-updates/latest.json";
  config.updater_public_key = MAVOLI_UPDATER_PUBLIC_KEY;
  return config;
}

}  // namespace

const Configuration& shipped_configuration() {
  static const Configuration config = make_shipped_configuration();
  return config;
}

}  // namespace mavoli
