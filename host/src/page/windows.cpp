/*
 * Keeps the list of open windows and builds new ones from a configuration. The registry owns the
 * HostWindow records and looks them up by label with a linear search, while the GTK widgets inside
 * are plain pointers that follow GTK's own ownership. Building a window does not register it; the
 * caller passes the result to add().
 */
#include "windows.h"

#include <glib.h>

#include <algorithm>

namespace mavoli {

// The pointer stays valid while other windows are added or removed, because the vector moves only
// the owning pointers. It ends with the record itself.
HostWindow* WindowRegistry::find(std::string_view label) const {
  auto it = std::find_if(windows_.begin(), windows_.end(), [&](const auto& w) { return w->label == label; });
  return it == windows_.end() ? nullptr : it->get();
}

std::vector<HostWindow*> WindowRegistry::all() const {
  std::vector<HostWindow*> result;
  result.reserve(windows_.size());
  for (const auto& window : windows_) result.push_back(window.get());
  return result;
}

// No duplicate check is made here: with two equal labels, find() and remove() would reach only the
// earlier one.
HostWindow& WindowRegistry::add(std::unique_ptr<HostWindow> window) {
  windows_.push_back(std::move(window));
  return *windows_.back();
}

// Hands the record to the caller and keeps the others in order. The GTK window is not destroyed by
// this.
std::unique_ptr<HostWindow> WindowRegistry::remove(std::string_view label) {
  auto it = std::find_if(windows_.begin(), windows_.end(), [&](const auto& w) { return w->label == label; });
  if (it == windows_.end()) return nullptr;
  std::unique_ptr<HostWindow> removed = std::move(*it);
  windows_.erase(it);
  return removed;
}

// The ASCII test ignores the locale, so bytes of non-ASCII letters are refused.
bool is_valid_window_label(std::string_view label) {
  return !label.empty() && std::all_of(label.begin(), label.end(), [](char c) {
    return g_ascii_isalnum(c) || c == '-' || c == '/' || c == ':' || c == '_';
  });
}

std::unique_ptr<HostWindow> build_host_window(const WindowConfig& config, WebKitWebContext* web_context,
                                              bool controlled_by_automation) {
  auto host_window = std::make_unique<HostWindow>();
  host_window->label = config.label;
  host_window->content_manager = adopt(webkit_user_content_manager_new());

  // is-controlled-by-automation is construct-only, so it has to go in here.
  host_window->view = WEBKIT_WEB_VIEW(g_object_new(
      WEBKIT_TYPE_WEB_VIEW, "web-context", web_context, "user-content-manager",
      host_window->content_manager.get(), "is-controlled-by-automation", controlled_by_automation, nullptr));
  WebKitSettings* settings = webkit_web_view_get_settings(host_window->view);
  // The page's console goes to the host's standard error, where the interface's "[module] ..."
  // diagnostics are read.
  webkit_settings_set_enable_write_console_messages_to_stdout(settings, TRUE);
  webkit_settings_set_enable_javascript(settings, TRUE);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  host_window->window = GTK_WINDOW(window);
  gtk_window_set_title(host_window->window, config.title.c_str());
  gtk_window_set_decorated(host_window->window, config.decorated);
  gtk_window_set_resizable(host_window->window, config.resizable);
  gtk_window_set_deletable(host_window->window, config.closable);
  gtk_window_set_default_size(host_window->window, config.width, config.height);
  // With both minimums at 0 no size hint is set.
  if (config.min_width > 0 || config.min_height > 0) {
    GdkGeometry geometry{};
    geometry.min_width = config.min_width;
    geometry.min_height = config.min_height;
    gtk_window_set_geometry_hints(host_window->window, nullptr, &geometry, GDK_HINT_MIN_SIZE);
  }
  gtk_window_set_focus_on_map(host_window->window, config.focused);
  if (config.maximized) gtk_window_maximize(host_window->window);
  if (config.fullscreen) gtk_window_fullscreen(host_window->window);
  // The container takes over the view's floating reference, so the view then lives as long as the
  // window holds it.
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(host_window->view));
  // Only the view is marked visible; the toplevel stays hidden until it is shown itself.
  gtk_widget_show(GTK_WIDGET(host_window->view));
  return host_window;
}

}  // namespace mavoli
