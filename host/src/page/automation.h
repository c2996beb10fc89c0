// WebDriver support for test runs (--automation): the engine accepts an automation session, reports
// itself as "mavoli" with the product version, and hands the session the main window's web view
// (built with is-controlled-by-automation). A page or driver asking the view to close closes its
// window, as ending a session expects. Never enabled outside --automation.
#pragma once

#include <webkit2/webkit2.h>

#include <string>

#include "windows.h"

namespace mavoli {

inline constexpr const char* kAutomationBrowserName = "mavoli";

// `version` is the product version ("1.2.3"); `windows` must outlive the web context.
void enable_automation(WebKitWebContext* web_context, std::string version, WindowRegistry& windows);

// Connects the view's "close" request to closing its window; automation runs only.
void close_window_on_view_close(WebKitWebView* view, GtkWindow* window);

}  // namespace mavoli
