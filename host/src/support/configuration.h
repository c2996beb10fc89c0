// The host's generated configuration: product identity, the windows created at start, the deep-link
// scheme and the updater settings. Built into the program; see configuration.cpp for the values.
#pragma once

#include <string>
#include <vector>

namespace mavoli {

// How one window is built. The member defaults are those of a window the interface opens itself;
// the configured windows set every field explicitly.
struct WindowConfig {
  std::string label;
  std::string url;  // content; the embedded interface lives under app://localhost/
  std::string title;
  int width = 800;  // inner size, logical pixels
  int height = 600;
  int min_width = 0;  // 0: no minimum
  int min_height = 0;
  bool resizable = true;
  bool closable = true;
  bool decorated = true;
  bool maximized = false;
  bool fullscreen = false;
  bool visible = true;
  bool focused = true;  // take the input focus when first shown
};

struct Configuration {
  std::string product_name;
  std::string version;
  std::string identifier;  // keys the per-user folders and the single-instance bus name
  std::string deep_link_scheme;
  std::vector<WindowConfig> windows;
  std::string default_icon_path;      // path in the embedded table of the default window icon
  std::string updater_manifest_path;  // resolved against the service URL
  std::string
      updater_public_key;  // minisign public key (base64 of the .pub file); empty: the updater's default
};

// The configuration the program ships with.
const Configuration& shipped_configuration();

}  // namespace mavoli
