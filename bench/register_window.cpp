// Window for the register benchmark: one GTK window with one WebKitGTK web view, like the host's,
// that loads a built page from a folder through a custom scheme and prints what the page reports.
// The page sends each result line with window.webkit.messageHandlers.bench.postMessage(text);
// "done" ends the run (exit 0), a line starting "error" ends it with exit 1, and so does the time
// limit. The page's console goes to stdout too, so a script error is visible.
//
// Usage: bench-register-window --root DIR [--timeout-s N]
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// State that main shares with the WebKit callbacks through plain pointers. exit_code starts at 1,
// so a closed window or an expired time limit counts as failure unless "done" has arrived.
struct Run {
  std::string root;
  int exit_code = 1;
};

const char* content_type_for(const std::string& path) {
  // The length test comes first, since path.size() - n would wrap round for a short path. The
  // whole suffix is compared, so "a.json", which ends in "son", does not match ".js".
  auto ends_with = [&path](const char* suffix) {
    size_t n = std::strlen(suffix);
    return path.size() >= n && path.compare(path.size() - n, n, suffix) == 0;
  };
  if (ends_with(".html")) return "text/html";
  if (ends_with(".js") || ends_with(".mjs")) return "text/javascript";
  if (ends_with(".css")) return "text/css";
  if (ends_with(".json") || ends_with(".map")) return "application/json";
  return "application/octet-stream";
}

// Serves files under the root only: a path with ".." or a backslash is refused.
void serve_file(WebKitURISchemeRequest* request, gpointer data) {
  const auto* run = static_cast<const Run*>(data);
  std::string path = webkit_uri_scheme_request_get_path(request);
  if (path.empty() || path == "/") path = "/index.html";
  if (path.find("..") != std::string::npos || path.find('\\') != std::string::npos) {
    g_autoptr(GError) error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_PERMISSION_DENIED, "refused path");
    webkit_uri_scheme_request_finish_error(request, error);
    return;
  }
  g_autofree char* file = g_build_filename(run->root.c_str(), path.c_str(), nullptr);
  // Not an autofree pointer: the input stream below takes the buffer over and releases it with
  // g_free.
  gchar* contents = nullptr;
  gsize length = 0;
  g_autoptr(GError) error = nullptr;
  if (!g_file_get_contents(file, &contents, &length, &error)) {
    // Passing on GLib's read error finishes the request, so the page sees a failed load instead of
    // waiting.
    webkit_uri_scheme_request_finish_error(request, error);
    return;
  }
  g_autoptr(GInputStream) body = g_memory_input_stream_new_from_data(contents, static_cast<gssize>(length), g_free);
  g_autoptr(WebKitURISchemeResponse) response = webkit_uri_scheme_response_new(body, static_cast<gint64>(length));
  webkit_uri_scheme_response_set_content_type(response, content_type_for(path));
  webkit_uri_scheme_request_finish_with_response(request, response);
}

// Prints and flushes each message before judging it, so the closing line is out before the loop
// ends. "done" has to match exactly, while "error" is a prefix; other lines leave the loop
// running. The quit call only stops gtk_main, and main then returns the code stored here.
void on_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
  auto* run = static_cast<Run*>(data);
  g_autofree char* text = jsc_value_to_string(webkit_javascript_result_get_js_value(result));
  std::printf("%s\n", text);
  std::fflush(stdout);
  if (std::strcmp(text, "done") == 0) {
    run->exit_code = 0;
    gtk_main_quit();
  } else if (std::strncmp(text, "error", 5) == 0) {
    run->exit_code = 1;
    gtk_main_quit();
  }
}

}  // namespace

int main(int argc, char** argv) {
  Run run;
  int timeout_s = 900;
  for (int i = 1; i < argc; ++i) {
    // An option without a value fails the i + 1 test and ends in the usage message.
    if (std::strcmp(argv[i], "--root") == 0 && i + 1 < argc) {
      run.root = argv[++i];
    } else if (std::strcmp(argv[i], "--timeout-s") == 0 && i + 1 < argc) {
      timeout_s = std::atoi(argv[++i]);
    } else {
      std::fprintf(stderr, "usage: bench-register-window --root DIR [--timeout-s N]\n");
      return 2;
    }
  }
  // atoi gives 0 for text that is not a number, so such a limit is turned down here together with
  // zero and negative ones.
  if (run.root.empty() || timeout_s <= 0) {
    std::fprintf(stderr, "usage: bench-register-window --root DIR [--timeout-s N]\n");
    return 2;
  }
  g_set_prgname("bench-register-window");
  gtk_init(&argc, &argv);

  // Ephemeral data keeps caches and storage off the disk, so a run does not inherit them from the
  // one before.
  g_autoptr(WebKitWebsiteDataManager) data_manager = webkit_website_data_manager_new_ephemeral();
  g_autoptr(WebKitWebContext) context = webkit_web_context_new_with_website_data_manager(data_manager);
  // run lives on main's stack, which lasts long enough because the callbacks are served from
  // inside gtk_main.
  webkit_web_context_register_uri_scheme(context, "bench", serve_file, &run, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  // Both registrations precede the load: the first makes WebKit treat the scheme as secure, the
  // second lets it take part in CORS requests, which module scripts use.
  webkit_security_manager_register_uri_scheme_as_secure(security, "bench");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "bench");

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 800);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);

  g_autoptr(WebKitUserContentManager) content = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler(content, "bench");
  // The part after "::" has to equal the handler name registered above, which is also the name the
  // page uses under messageHandlers.
  g_signal_connect(content, "script-message-received::bench", G_CALLBACK(on_message), &run);
  // The context and the content manager can be set only at construction, so both are passed to
  // g_object_new.
  GtkWidget* view = GTK_WIDGET(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content, nullptr));
  webkit_settings_set_enable_write_console_messages_to_stdout(webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view)),
                                                               TRUE);
  // Runs at most once and leaves exit_code alone, so a page that never reports ends the run with
  // the initial 1.
  g_timeout_add_seconds(
      static_cast<guint>(timeout_s),
      +[](gpointer) -> gboolean {
        std::printf("error: no result within the time limit\n");
        gtk_main_quit();
        return G_SOURCE_REMOVE;
      },
      nullptr);
  gtk_container_add(GTK_CONTAINER(window), view);
  gtk_widget_show_all(window);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "bench://localhost/index.html");
  gtk_main();
  return run.exit_code;
}
