// Baseline for the start-up benchmark: one undecorated GTK window with one web view that loads an
// empty page from a custom scheme, nothing else. It prints "bench: shell-loaded" on stderr when
// the page has finished loading and then quits, the same marker the host prints under
// MAVOLI_BENCH=1, so the two start-ups are timed by the same means.
//
// With --intake-mb N it measures instead the page's intake floor for the bridge benchmark: the page
// fetches N MB from the custom scheme (answered from memory, length known), reads it to the end
// with a reader, and the program prints "bench: intake <MB/s>" on stdout and quits.
//
// Usage: bench-bare-webkit [--data-dir DIR] [--stay] [--intake-mb N]
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr char kEmptyPage[] =
    "<!doctype html><html><head><meta charset=\"utf-8\"><title>bare</title></head><body></body></html>";

constexpr char kIntakePage[] = R"(<!doctype html><html><head><meta charset="utf-8"><title>intake</title></head><body><script>
(async () => {
  const start = performance.now();
  const response = await fetch('bench://localhost/bytes');
  const reader = response.body.getReader();
  let bytes = 0;
  for (;;) {
    const { done, value } = await reader.read();
    if (done) break;
    bytes += value.length;
  }
  window.webkit.messageHandlers.bench.postMessage(bytes / 1e6 / ((performance.now() - start) / 1000));
})();
</script></body></html>)";

size_t intake_bytes = 0;

void serve_empty_page(WebKitURISchemeRequest* request, gpointer) {
  const char* path = webkit_uri_scheme_request_get_path(request);
  if (intake_bytes > 0 && g_strcmp0(path, "/bytes") == 0) {
    auto* data = static_cast<guint8*>(g_malloc(intake_bytes));
    for (size_t i = 0; i < intake_bytes; ++i) data[i] = static_cast<guint8>(i % 251);
    g_autoptr(GInputStream) bytes = g_memory_input_stream_new_from_data(data, intake_bytes, g_free);
    g_autoptr(WebKitURISchemeResponse) response =
        webkit_uri_scheme_response_new(bytes, static_cast<gint64>(intake_bytes));
    webkit_uri_scheme_response_set_content_type(response, "application/octet-stream");
    webkit_uri_scheme_request_finish_with_response(request, response);
    return;
  }
  const char* page = intake_bytes > 0 ? kIntakePage : kEmptyPage;
  size_t length = std::strlen(page);
  g_autoptr(GInputStream) body = g_memory_input_stream_new_from_data(page, static_cast<gssize>(length), nullptr);
  g_autoptr(WebKitURISchemeResponse) response = webkit_uri_scheme_response_new(body, static_cast<gint64>(length));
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
    } else if (std::strcmp(argv[i], "--intake-mb") == 0 && i + 1 < argc) {
      intake_bytes = static_cast<size_t>(std::strtoul(argv[++i], nullptr, 10)) * 1000000;
    } else {
      std::fprintf(
          stderr,
          "bench-bare-webkit: unknown argument %s\nusage: bench-bare-webkit [--data-dir DIR] [--stay] "
          "[--intake-mb N]\n",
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

  g_autoptr(WebKitUserContentManager) content = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler(content, "bench");
  g_signal_connect(content, "script-message-received::bench",
                   G_CALLBACK(+[](WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer) {
                     JSCValue* value = webkit_javascript_result_get_js_value(result);
                     std::printf("bench: intake %.1f\n", jsc_value_to_double(value));
                     std::fflush(stdout);
                     gtk_main_quit();
                   }),
                   nullptr);
  GtkWidget* view = GTK_WIDGET(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content, nullptr));
  g_signal_connect(view, "load-changed",
                   G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer stay) {
                     if (event != WEBKIT_LOAD_FINISHED) return;
                     std::fprintf(stderr, "bench: shell-loaded\n");
                     std::fflush(stderr);
                     if (!GPOINTER_TO_INT(stay) && intake_bytes == 0) gtk_main_quit();
                   }),
                   GINT_TO_POINTER(options.stay));
  gtk_container_add(GTK_CONTAINER(window), view);
  gtk_widget_show_all(window);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "bench://localhost/index.html");
  gtk_main();
  return 0;
}
