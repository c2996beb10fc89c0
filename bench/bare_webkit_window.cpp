// Baseline for the start-up benchmark: one undecorated GTK window with one web view that loads an
// empty page from a custom scheme, nothing else. It prints "bench: shell-loaded" on stderr when
// the page has finished loading and then quits, the same marker the host prints under
// MAVOLI_BENCH=1, so the two start-ups are timed by the same means.
//
// Usage: bench-bare-webkit [--data-dir DIR] [--stay]
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr char kEmptyPage[] =
    "<!doctype html><html><head><meta charset=\"utf-8\"><title>bare</title></head><body></body></html>";

void serve_empty_page(WebKitURISchemeRequest* request, gpointer) {
  g_autoptr(GInputStream) body =
      g_memory_input_stream_new_from_data(kEmptyPage, sizeof kEmptyPage - 1, nullptr);
  g_autoptr(WebKitURISchemeResponse) response = webkit_uri_scheme_response_new(body, sizeof kEmptyPage - 1);
  webkit_uri_scheme_response_set_content_type(response, "text/html");
  webkit_uri_scheme_request_finish_with_response(request, response);
}

struct Options {
  std::string data_dir;
  bool stay = false;
};

bool parse_options(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--data-dir") == 0 && i + 1 < argc) {
      options.data_dir = argv[++i];
    } else if (std::strcmp(argv[i], "--stay") == 0) {
      options.stay = true;
    } else {
      std::fprintf(
          stderr,
          "bench-bare-webkit: unknown argument %s\nusage: bench-bare-webkit [--data-dir DIR] [--stay]\n",
          argv[i]);
      return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!parse_options(argc, argv, options)) return 2;
  g_set_prgname("bench-bare-webkit");
  gtk_init(&argc, &argv);

  g_autoptr(WebKitWebsiteDataManager) data_manager = nullptr;
  if (!options.data_dir.empty()) {
    g_autofree char* data = g_build_filename(options.data_dir.c_str(), "data", nullptr);
    g_autofree char* cache = g_build_filename(options.data_dir.c_str(), "cache", nullptr);
    data_manager =
        webkit_website_data_manager_new("base-data-directory", data, "base-cache-directory", cache, nullptr);
  } else {
    data_manager = webkit_website_data_manager_new(nullptr);
  }
  g_autoptr(WebKitWebContext) context = webkit_web_context_new_with_website_data_manager(data_manager);
  webkit_web_context_register_uri_scheme(context, "bench", serve_empty_page, nullptr, nullptr);
  webkit_security_manager_register_uri_scheme_as_secure(webkit_web_context_get_security_manager(context),
                                                        "bench");

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
  gtk_window_set_default_size(GTK_WINDOW(window), 1200, 800);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);

  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, nullptr));
  g_signal_connect(view, "load-changed",
                   G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer stay) {
                     if (event != WEBKIT_LOAD_FINISHED) return;
                     std::fprintf(stderr, "bench: shell-loaded\n");
                     std::fflush(stderr);
                     if (!GPOINTER_TO_INT(stay)) gtk_main_quit();
                   }),
                   GINT_TO_POINTER(options.stay));
  gtk_container_add(GTK_CONTAINER(window), view);
  gtk_widget_show_all(window);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "bench://localhost/index.html");
  gtk_main();
  return 0;
}
