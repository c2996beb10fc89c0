// The tray: an icon with the menu "Show Mavoli", "Hide", separator, "Quit".
//
// The icon is a StatusNotifierItem through libayatana-appindicator3 (or libappindicator3), loaded
// at run time so the host starts on desktops without it. Such an item has no click of its own: the
// desktop opens the menu on a left click, and the item's secondary activation (a middle click on
// most desktops) runs "Show Mavoli". Without the library the host falls back to a legacy GTK status
// icon (visible only where the desktop still has an XEmbed tray), whose clicks go through
// action_for_click: a left click shows and focuses the main window, a right click opens the menu.
#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtk/gtk.h>

#include <memory>

#include "expected.h"
#include "glib_handles.h"
#include "tray_actions.h"

namespace mavoli {

class HostApp;

// Performs a tray decision: show and focus, or hide, the main window (posted to the main loop;
// nothing when it does not exist), or end the program with status 0.
void perform_tray_action(HostApp& app, TrayAction action);

// The menu of kTrayMenu, every item wired to perform_tray_action.
Expected<GObjectPtr<GtkMenu>> build_tray_menu(HostApp& app);

class TrayIcon {
 public:
  virtual ~TrayIcon() = default;
};

// Fails without an icon (a fatal set-up error) or when the indicator cannot be created.
Expected<std::shared_ptr<TrayIcon>> create_tray_icon(HostApp& app, GtkMenu* menu, GdkPixbuf* icon);

}  // namespace mavoli
