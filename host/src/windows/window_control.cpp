#include "window_control.h"

#include <gtk/gtk.h>

#include <array>
#include <string_view>

#include "host_app.h"
#include "main_loop.h"

namespace mavoli {
namespace {

void toggle_maximize(GtkWindow* window) {
  if (gtk_window_is_maximized(window)) {
    gtk_window_unmaximize(window);
  } else {
    gtk_window_maximize(window);
  }
}

// Moves the window with the pointer, for the interface's own title bar. The button is still down
// when this arrives (the page sends it on mousedown), so the window manager takes over from here.
void start_dragging(GtkWindow* window) {
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
  GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
  gint x = 0;
  gint y = 0;
  gdk_device_get_position(pointer, nullptr, &x, &y);
  gtk_window_begin_move_drag(window, GDK_BUTTON_PRIMARY, x, y, GDK_CURRENT_TIME);
}

struct WindowAction {
  std::string_view command;
  void (*run)(GtkWindow*);
};

constexpr std::array<WindowAction, 9> kActions{{
    {"window.show", [](GtkWindow* w) { gtk_widget_show(GTK_WIDGET(w)); }},
    {"window.hide", [](GtkWindow* w) { gtk_widget_hide(GTK_WIDGET(w)); }},
    {"window.close", [](GtkWindow* w) { gtk_window_close(w); }},
    {"window.minimize", [](GtkWindow* w) { gtk_window_iconify(w); }},
    {"window.maximize", [](GtkWindow* w) { gtk_window_maximize(w); }},
    {"window.unmaximize", [](GtkWindow* w) { gtk_window_unmaximize(w); }},
    {"window.toggle_maximize", toggle_maximize},
    // The title bar's double click: only a window that may change size toggles.
    {"window.internal_toggle_maximize",
     [](GtkWindow* w) {
       if (gtk_window_get_resizable(w)) toggle_maximize(w);
     }},
    {"window.start_dragging", start_dragging},
}};

struct WindowQuery {
  std::string_view command;
  bool (*read)(GtkWindow*);
};

constexpr std::array<WindowQuery, 3> kQueries{{
    {"window.is_maximized", [](GtkWindow* w) -> bool { return gtk_window_is_maximized(w); }},
    {"window.is_visible", [](GtkWindow* w) -> bool { return gtk_widget_get_visible(GTK_WIDGET(w)); }},
    {"window.is_focused", [](GtkWindow* w) -> bool { return gtk_window_is_active(w); }},
}};

// The window a command addresses: args.label, else the caller's own window.
HostWindow* target_window(HostApp& app, const CallerInfo& caller, const nlohmann::json& args,
                          std::string& label) {
  label = caller.window_label;
  if (auto given = args.find("label"); given != args.end() && given->is_string())
    label = given->get<std::string>();
  return app.windows().find(label);
}

void post_window_request(HostApp& app, std::string label, void (*request)(GtkWindow*)) {
  post_to_main_loop([&app, label = std::move(label), request] {
    if (HostWindow* window = app.windows().find(label)) request(window->window);
  });
}

}  // namespace

void request_show_and_focus(HostApp& app, std::string label) {
  post_window_request(app, label, [](GtkWindow* w) { gtk_widget_show(GTK_WIDGET(w)); });
  post_window_request(app, std::move(label), [](GtkWindow* w) { gtk_window_present(w); });
}

void request_hide(HostApp& app, std::string label) {
  post_window_request(app, std::move(label), [](GtkWindow* w) { gtk_widget_hide(GTK_WIDGET(w)); });
}

void register_window_control_commands(HostApp& app) {
  HostApp* host = &app;
  for (const WindowAction& action : kActions) {
    app.router().add(std::string(action.command),
                     [host, run = action.run](const CallerInfo& caller, const nlohmann::json& args,
                                              CommandReplyPtr reply) {
                       std::string label;
                       HostWindow* window = target_window(*host, caller, args, label);
                       if (!window) return reply->reject("window " + label + " not found");
                       // Answer first: closing the last window ends the program, and the page should
                       // still hear that its request was taken.
                       reply->resolve(nullptr);
                       run(window->window);
                     });
  }
  for (const WindowQuery& query : kQueries) {
    app.router().add(std::string(query.command),
                     [host, read = query.read](const CallerInfo& caller, const nlohmann::json& args,
                                               CommandReplyPtr reply) {
                       std::string label;
                       HostWindow* window = target_window(*host, caller, args, label);
                       if (!window) return reply->reject("window " + label + " not found");
                       reply->resolve(read(window->window));
                     });
  }
}

}  // namespace mavoli
