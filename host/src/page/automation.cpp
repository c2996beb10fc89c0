/*
 * Lets a WebDriver session drive the existing main window. `enable_automation` listens on the web
 * context; when a session starts, its handler reports name and version and connects the callback
 * that supplies the main window's view. Both handlers share one AutomationTarget.
 */
#include "automation.h"

#include <cstdio>
#include <memory>

namespace mavoli {
namespace {

struct AutomationTarget {
  std::string version;
  WindowRegistry* windows;

  static void destroy(gpointer data, GClosure*) { delete static_cast<AutomationTarget*>(data); }
};

WebKitWebView* on_create_web_view(WebKitAutomationSession*, gpointer data) {
  auto* target = static_cast<AutomationTarget*>(data);
  HostWindow* main = target->windows->find("main");
  // Null when no window is registered as "main" at that moment.
  return main ? main->view : nullptr;
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  auto* target = static_cast<AutomationTarget*>(data);
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, kAutomationBrowserName);
  unsigned major = 0, minor = 0, micro = 0;
  // Parts that cannot be read stay 0, so "1.2" gives 1, 2, 0.
  std::sscanf(target->version.c_str(), "%u.%u.%u", &major, &minor, &micro);
  webkit_application_info_set_version(info, major, minor, micro);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  // The session only borrows `target`; the web context's connection owns it and must last as long
  // as the session uses it.
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_web_view), target);
}

void on_view_close(WebKitWebView*, gpointer window) {
  gtk_window_close(GTK_WINDOW(window));
}

}  // namespace

void enable_automation(WebKitWebContext* web_context, std::string version, WindowRegistry& windows) {
  webkit_web_context_set_automation_allowed(web_context, TRUE);
  g_signal_connect_data(web_context, "automation-started", G_CALLBACK(on_automation_started),
                        new AutomationTarget{std::move(version), &windows}, AutomationTarget::destroy,
                        GConnectFlags{});
}

void close_window_on_view_close(WebKitWebView* view, GtkWindow* window) {
  g_signal_connect(view, "close", G_CALLBACK(on_view_close), window);
}

}  // namespace mavoli
