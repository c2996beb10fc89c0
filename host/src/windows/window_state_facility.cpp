/*
 * Keeps one map of window states by label, loaded from the file at install and then updated from
 * the windows. A new window gets its saved state applied, or a first entry if it has none; its
 * configure and state events then keep that entry current, and closing captures its flags once
 * more. Saving captures the windows still open and writes the whole map, so entries of closed
 * windows and of windows not opened in this run are carried over. install has to come before the
 * first window, because window_created looks up the map it loads.
 */
#include "window_state_facility.h"

#include <memory>

#include "diagnostics.h"
#include "host_app.h"

namespace mavoli {
namespace {

// Geometry is in GDK's application pixels, the same logical units as the saved positions. Without
// a display the list is empty, and the restore plan then leaves the position alone.
std::vector<MonitorArea> current_monitors() {
  std::vector<MonitorArea> monitors;
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return monitors;
  for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
    GdkRectangle area;
    gdk_monitor_get_geometry(gdk_display_get_monitor(display, i), &area);
    monitors.push_back({area.x, area.y, area.width, area.height});
  }
  return monitors;
}

}  // namespace

// The data of one signal connection. The closure owns it and calls destroy when the handler is
// disconnected or the window goes away. The facility is only pointed to, so it must outlive the
// windows it watches.
struct WindowStateFacility::WindowLink {
  WindowStateFacility* facility;
  std::string label;

  static void destroy(gpointer data, GClosure*) {
    std::unique_ptr<WindowLink>(static_cast<WindowLink*>(data));
  }
};

Expected<StartUp> WindowStateFacility::install(HostApp& app) {
  file_ = app.paths().config_dir / kWindowStateFileName;
  states_ = load_window_states(file_);

  HostApp* host = &app;
  // The handlers keep plain pointers to this facility and to the app, so both must live for as
  // long as the router can call them.
  app.router().add("window_state.save_window_state",
                   [this, host](const CallerInfo&, const nlohmann::json&, CommandReplyPtr reply) {
                     Status saved = save(*host);
                     if (!saved) return reply->reject("window state not saved: " + saved.error());
                     reply->resolve(nullptr);
                   });
  app.router().add("window_state.restore_state",
                   [this, host](const CallerInfo& caller, const nlohmann::json& args, CommandReplyPtr reply) {
                     std::string label = caller.window_label;
                     // A missing label, or one that is not a string, falls back to the calling
                     // window.
                     if (auto given = args.find("label"); given != args.end() && given->is_string()) {
                       label = given->get<std::string>();
                     }
                     HostWindow* window = host->windows().find(label);
                     if (!window) return reply->reject("window " + label + " not found");
                     // The map follows the live windows, so this applies the latest recorded
                     // state, which can be newer than the file. A window without an entry is left
                     // as it is and the call still succeeds.
                     if (auto saved = states_.find(label); saved != states_.end()) {
                       apply_saved_state(window->window, saved->second);
                     }
                     reply->resolve(nullptr);
                   });
  app.router().add("window_state.filename",
                   [](const CallerInfo&, const nlohmann::json&, CommandReplyPtr reply) {
                     reply->resolve(kWindowStateFileName);
                   });
  return StartUp::kContinue;
}

void WindowStateFacility::apply_saved_state(GtkWindow* window, const WindowState& saved) {
  RestorePlan plan = plan_window_restore(saved, current_monitors());
  // Size and position go first, so the window has its normal geometry to return to before it is
  // maximised or made full screen.
  if (plan.size) gtk_window_resize(window, plan.size->first, plan.size->second);
  if (plan.position) gtk_window_move(window, plan.position->first, plan.position->second);
  gtk_window_set_decorated(window, plan.decorated);
  // Both directions are spelled out because restore_state can run on a window that is already
  // maximised or full screen while its saved state is not.
  if (plan.maximized) {
    gtk_window_maximize(window);
  } else {
    gtk_window_unmaximize(window);
  }
  if (plan.fullscreen) {
    gtk_window_fullscreen(window);
  } else {
    gtk_window_unfullscreen(window);
  }
  if (plan.show) gtk_widget_show(GTK_WIDGET(window));
}

void WindowStateFacility::window_created(HostApp&, HostWindow& window) {
  windows_seen_ = true;
  if (auto saved = states_.find(window.label); saved != states_.end()) {
    apply_saved_state(window.window, saved->second);
  } else {
    // A first entry for a label not seen before. Its position stays 0,0 until a configure event
    // reports one. GTK gives -1 for a default size that was never set, and the restore plan would
    // refuse that value later.
    WindowState initial;
    gtk_window_get_default_size(window.window, &initial.width, &initial.height);
    initial.decorated = gtk_window_get_decorated(window.window);
    states_[window.label] = initial;
  }

  // Connected before GTK's own handlers, which stop the emission of configure events.
  g_signal_connect_data(window.window, "configure-event",
                        G_CALLBACK(+[](GtkWidget* widget, GdkEventConfigure*, gpointer data) -> gboolean {
                          auto* link = static_cast<WindowLink*>(data);
                          link->facility->record_geometry(link->label, GTK_WINDOW(widget));
                          // FALSE lets the event travel on to GTK's own handlers, which need it to
                          // follow the window's new size.
                          return FALSE;
                        }),
                        std::make_unique<WindowLink>(WindowLink{this, window.label}).release(),
                        WindowLink::destroy, GConnectFlags{});
  g_signal_connect_data(window.window, "window-state-event",
                        G_CALLBACK(+[](GtkWidget*, GdkEventWindowState* event, gpointer data) -> gboolean {
                          auto* link = static_cast<WindowLink*>(data);
                          link->facility->record_window_state(link->label, event->new_window_state);
                          return FALSE;
                        }),
                        std::make_unique<WindowLink>(WindowLink{this, window.label}).release(),
                        WindowLink::destroy, GConnectFlags{});
}

// Only the normal geometry is kept: the size and place of a maximised or full-screen window say
// nothing about where it should return to.
void WindowStateFacility::record_geometry(const std::string& label, GtkWindow* window) {
  GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window));
  // A window that is not realised has no GdkWindow, so its state cannot be checked and nothing is
  // recorded.
  if (!surface) return;
  constexpr int kNotNormal =
      GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_FULLSCREEN | GDK_WINDOW_STATE_ICONIFIED;
  if (gdk_window_get_state(surface) & kNotNormal) return;
  WindowState& state = states_[label];
  gtk_window_get_size(window, &state.width, &state.height);
  int x = 0;
  int y = 0;
  gtk_window_get_position(window, &x, &y);
  // Configure events also arrive for pure resizes, and without this test they would overwrite the
  // previous position with the current one. Moving from 40,30 to 100,30 stores 40,30 as previous,
  // and a resize after that keeps it.
  if (x != state.x || y != state.y) {
    state.prev_x = state.x;
    state.prev_y = state.y;
    state.x = x;
    state.y = y;
  }
}

void WindowStateFacility::record_window_state(const std::string& label, GdkWindowState window_state) {
  WindowState& state = states_[label];
  state.maximized = window_state & GDK_WINDOW_STATE_MAXIMIZED;
  state.fullscreen = window_state & GDK_WINDOW_STATE_FULLSCREEN;
}

// Reads flags but no size or position: the window may be maximised at this moment, so the geometry
// last kept by record_geometry must stand.
void WindowStateFacility::capture(HostWindow& window) {
  WindowState& state = states_[window.label];
  state.maximized = gtk_window_is_maximized(window.window);
  state.visible = gtk_widget_get_visible(GTK_WIDGET(window.window));
  state.decorated = gtk_window_get_decorated(window.window);
  // Without a GdkWindow the full-screen flag keeps its last recorded value.
  if (GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window.window))) {
    state.fullscreen = gdk_window_get_state(surface) & GDK_WINDOW_STATE_FULLSCREEN;
  }
}

void WindowStateFacility::window_closing(HostApp&, HostWindow& window) {
  // save captures just the windows still in the app's list, so a window closed earlier is written
  // with the flags taken here.
  capture(window);
}

Status WindowStateFacility::save(HostApp& app) {
  for (HostWindow* window : app.windows().all()) capture(*window);
  return save_window_states(file_, states_);
}

void WindowStateFacility::before_exit(HostApp& app) {
  if (!windows_seen_) return;
  // At exit there is no caller to answer, so a failed write is logged and the exit goes on.
  if (Status saved = save(app); !saved) log_line("window state not saved: " + saved.error());
}

}  // namespace mavoli
