// The host's windows: each a GTK window holding one web view with its own user content manager
// (so a script message always tells which window sent it), addressed by a unique label ("main",
// "window-2", ...).
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "configuration.h"
#include "glib_handles.h"

namespace mavoli {

struct HostWindow {
  std::string label;
  GtkWindow* window = nullptr;    // owned by GTK's list of toplevels until destroyed
  WebKitWebView* view = nullptr;  // child of `window`
  GObjectPtr<WebKitUserContentManager> content_manager;
};

class WindowRegistry {
 public:
  HostWindow* find(std::string_view label) const;
  std::vector<HostWindow*> all() const;  // in creation order
  bool empty() const { return windows_.empty(); }

  HostWindow& add(std::unique_ptr<HostWindow> window);
  std::unique_ptr<HostWindow> remove(std::string_view label);

 private:
  std::vector<std::unique_ptr<HostWindow>> windows_;
};

// Letters, digits, '-', '/', ':' and '_'; not empty.
bool is_valid_window_label(std::string_view label);

// Builds the window and its web view as `config` says, without showing it or loading its content.
std::unique_ptr<HostWindow> build_host_window(const WindowConfig& config, WebKitWebContext* web_context,
                                              bool controlled_by_automation);

}  // namespace mavoli
