/*
 * Reads MAVOLI_BENCH once at install and, when the marks are on, hooks the load signal of the
 * window labelled "main", whose first finished load writes one line to standard error.
 */
#include "startup_marks.h"

#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host_app.h"
#include "windows.h"

namespace mavoli {
namespace {

// Marks the first finished load of the main window, then stops listening.
void on_main_view_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  std::fputs("bench: shell-loaded\n", stderr);
  std::fflush(stderr);
  // Matches the function and null data used when connecting, so a later reload of the view prints
  // nothing more.
  g_signal_handlers_disconnect_by_func(view, reinterpret_cast<gpointer>(on_main_view_load_changed), nullptr);
}

class StartupMarksFacility final : public Facility {
 public:
  std::string_view name() const override { return "start-up marks"; }

  Expected<StartUp> install(HostApp&) override {
    const char* bench = std::getenv("MAVOLI_BENCH");
    // Needs the exact text "1": an unset variable, "0" or "true" leaves the marks off.
    enabled_ = bench != nullptr && std::strcmp(bench, "1") == 0;
    return StartUp::kContinue;
  }

  void window_created(HostApp&, HostWindow& window) override {
    if (!enabled_ || window.label != "main") return;
    g_signal_connect(window.view, "load-changed", G_CALLBACK(on_main_view_load_changed), nullptr);
  }

 private:
  bool enabled_ = false;
};

}  // namespace

std::unique_ptr<Facility> make_startup_marks_facility() {
  return std::make_unique<StartupMarksFacility>();
}

}  // namespace mavoli
