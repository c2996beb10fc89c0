// Window requests: the window.* and webview.* commands of the interface (show, hide, close, size
// and state, full screen, zoom, the window list and the interface's "New Window") and the
// show/hide/focus requests of the tray and of a second launch.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "configuration.h"
#include "expected.h"

namespace mavoli {

class HostApp;

// Posts "show" and then "set focus" for the window `label` to the main loop. Nothing happens when
// the window does not exist (then or by the time the request runs).
void request_show_and_focus(HostApp& app, std::string label);
// Posts "hide" for the window `label`, likewise.
void request_hide(HostApp& app, std::string label);

// The window the interface asks for with webview.create_webview_window {label, url, title?,
// width?, height?, minWidth?, minHeight?, resizable?, decorations?}: a "window-*" label, a page
// of the embedded interface ("/path" or "app://localhost/path"), 1200 x 800 by default with a
// minimum of 800 x 600 and no decorations.
Expected<WindowConfig> web_view_window_config(const nlohmann::json& args);

// window.show, .hide, .close, .minimize, .maximize, .unmaximize, .toggle_maximize,
// .internal_toggle_maximize, .start_dragging, .set_fullscreen -> null; the state queries
// (window.is_maximized, .is_visible, .is_focused, .is_fullscreen, ...) -> boolean; sizes and
// positions in physical pixels; window.get_all_windows, webview.get_all_webviews,
// webview.set_webview_zoom and webview.create_webview_window. Each window command takes {label},
// defaulting to the calling window.
void register_window_control_commands(HostApp& app);

}  // namespace mavoli
