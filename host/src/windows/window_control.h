// Window requests: the window.* commands of the interface and the show/hide/focus requests of the
// tray and of a second launch.
#pragma once

#include <string>

namespace mavoli {

class HostApp;

// Posts "show" and then "set focus" for the window `label` to the main loop. Nothing happens when
// the window does not exist (then or by the time the request runs).
void request_show_and_focus(HostApp& app, std::string label);
// Posts "hide" for the window `label`, likewise.
void request_hide(HostApp& app, std::string label);

// window.show, .hide, .close, .minimize, .maximize, .unmaximize, .toggle_maximize,
// .internal_toggle_maximize, .start_dragging -> null; window.is_maximized, .is_visible,
// .is_focused -> boolean. Each takes {label}, defaulting to the calling window.
void register_window_control_commands(HostApp& app);

}  // namespace mavoli
