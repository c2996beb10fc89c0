// The window-state facility: restores each window's saved geometry when it is created, follows its
// normal geometry while it lives, and writes every window's state at exit (and on request).
//
// window_state.save_window_state {}      -> null, after the file is written
// window_state.restore_state {label}     -> null; applies the saved state to that window (default:
//                                           the caller's)
// window_state.filename {}               -> ".window-state.json"
// Every state kind (size, position, maximised, visible, decorations, full screen) is saved and
// restored for every window; flags sent by the page do not narrow that.
#pragma once

#include <gtk/gtk.h>

#include <filesystem>
#include <string>

#include "facility.h"
#include "window_state.h"

namespace mavoli {

class WindowStateFacility : public Facility {
 public:
  std::string_view name() const override { return "window state"; }
  Expected<StartUp> install(HostApp& app) override;
  void window_created(HostApp& app, HostWindow& window) override;
  void window_closing(HostApp& app, HostWindow& window) override;
  void before_exit(HostApp& app) override;

  // Captures every open window and writes the file.
  Status save(HostApp& app);

 private:
  struct WindowLink;
  void apply_saved_state(GtkWindow* window, const WindowState& saved);
  void capture(HostWindow& window);
  void record_geometry(const std::string& label, GtkWindow* window);
  void record_window_state(const std::string& label, GdkWindowState state);

  std::filesystem::path file_;
  WindowStates states_;        // as loaded, then updated from the windows of this run
  bool windows_seen_ = false;  // a run without windows (a second launch) must not rewrite the file
};

}  // namespace mavoli
