// The window and web-view commands of the granted table that the core's window control does not
// answer: full screen, the remaining state and geometry queries, the window list, zoom, and
// webview.create_webview_window (the interface's "New Window").
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "configuration.h"
#include "expected.h"

namespace mavoli {

class HostApp;

// The window the interface asks for with webview.create_webview_window {label, url, title?,
// width?, height?, minWidth?, minHeight?, resizable?, decorations?}: a "window-*" label, a page
// of the embedded interface ("/path" or "app://localhost/path"), 1200 x 800 by default with a
// minimum of 800 x 600 and no decorations.
Expected<WindowConfig> web_view_window_config(const nlohmann::json& args);

void register_window_commands(HostApp& app);

}  // namespace mavoli
