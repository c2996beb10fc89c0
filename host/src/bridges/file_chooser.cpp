/*
 * Turns files picked in a dialog or dropped on a window into handles that the page can use. The
 * facility registers the files.* commands once and connects three signals on each new web view.
 * Dialogs from either source go through run_chooser, which returns at once and delivers the paths
 * later, so whatever the answer needs is captured by value. Paths are then recorded in the shared
 * FileHandles under the window's label, and the page receives their descriptions. Handles are
 * dropped when a new page is committed or the window closes.
 */
#include "file_chooser.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "glib_handles.h"
#include "host_app.h"

namespace mavoli {
namespace {

using nlohmann::json;

// Starts from an explicit array so that no files gives [] and not null.
nlohmann::json describe_all(const std::vector<ChosenFile>& files) {
  json list = json::array();
  for (const auto& file : files) list.push_back(describe_chosen_file(file));
  return list;
}

// "image/*" and "application/pdf" as MIME filters, ".pdf" as a name pattern.
void add_accept_filter(GtkFileChooser* chooser, const std::vector<std::string>& accept) {
  // With no accepted types the dialog gets no filter and shows everything; a filter without rules
  // would match nothing.
  if (accept.empty()) return;
  GtkFileFilter* filter = gtk_file_filter_new();
  for (const auto& entry : accept) {
    if (entry.starts_with(".")) {
      gtk_file_filter_add_pattern(filter, ("*" + entry).c_str());
    } else if (entry.find('/') != std::string::npos) {
      gtk_file_filter_add_mime_type(filter, entry.c_str());
    }
  }
  gtk_file_filter_set_name(filter, "Accepted files");
  gtk_file_chooser_add_filter(chooser, filter);  // takes the floating reference
}

std::vector<std::string> chosen_paths(GtkFileChooser* chooser) {
  std::vector<std::string> paths;
  // The caller owns both the list and its strings, so each string is freed once copied and the
  // list nodes after the loop.
  GSList* files = gtk_file_chooser_get_filenames(chooser);
  for (GSList* item = files; item; item = item->next) {
    paths.emplace_back(static_cast<char*>(item->data));
    g_free(item->data);
  }
  g_slist_free(files);
  return paths;
}

// Runs a native chooser for `window` and calls `done` with the chosen paths (none when cancelled).
void run_chooser(GtkWindow* window, bool multiple, const std::vector<std::string>& accept,
                 std::function<void(std::vector<std::string>)> done) {
  // The reference returned here is ours and keeps the dialog alive after this function returns.
  // The response handler gives it up.
  GtkFileChooserNative* chooser =
      gtk_file_chooser_native_new("Choose files", window, GTK_FILE_CHOOSER_ACTION_OPEN, nullptr, nullptr);
  gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(chooser), multiple);
  // Restricts the choice to local files, since everything after this works with file system paths.
  gtk_file_chooser_set_local_only(GTK_FILE_CHOOSER(chooser), TRUE);
  add_accept_filter(GTK_FILE_CHOOSER(chooser), accept);
  // Moved to the heap because the answer arrives after this function has returned. The response
  // handler takes it back into a unique_ptr, so it is freed after one call.
  auto* callback = new std::function<void(std::vector<std::string>)>(std::move(done));
  g_signal_connect(chooser, "response", G_CALLBACK(+[](GtkNativeDialog* dialog, gint response, gpointer data) {
                     std::unique_ptr<std::function<void(std::vector<std::string>)>> finish(
                         static_cast<std::function<void(std::vector<std::string>)>*>(data));
                     std::vector<std::string> paths;
                     // For any other response the paths stay empty, but the callback still runs,
                     // so a cancelled dialog also gets its answer.
                     if (response == GTK_RESPONSE_ACCEPT) paths = chosen_paths(GTK_FILE_CHOOSER(dialog));
                     (*finish)(std::move(paths));
                     // Last step, because chosen_paths still reads from the dialog above.
                     g_object_unref(dialog);
                   }),
                   callback);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

class FileChooserFacility final : public Facility {
 public:
  explicit FileChooserFacility(std::shared_ptr<FileHandles> handles) : handles_(std::move(handles)) {}

  std::string_view name() const override { return "file chooser"; }

  Expected<StartUp> install(HostApp& app) override {
    // The handlers outlive this call, so they keep a plain pointer to the app, which must outlive
    // them, and their own share of the handle registry.
    HostApp* host = &app;
    auto handles = handles_;
    app.router().add("files.choose", [host, handles](const CallerInfo& caller, const json& args, CommandReplyPtr reply) {
      // The object test comes first because value() throws on other JSON types.
      bool multiple = args.is_object() && args.value("multiple", false) == true;
      std::vector<std::string> accept;
      if (args.is_object() && args.contains("accept")) {
        // The whole list is checked before the dialog opens, so a bad entry is rejected without
        // bothering the user.
        if (!args["accept"].is_array()) return reply->reject("accept must be a list of types");
        for (const auto& entry : args["accept"]) {
          if (!entry.is_string()) return reply->reject("accept must be a list of types");
          accept.push_back(entry.get<std::string>());
        }
      }
      // Looked up for each call, since the dialog needs the window as its parent.
      HostWindow* window = host->windows().find(caller.window_label);
      if (!window) return reply->reject("no window " + caller.window_label);
      std::string owner = caller.window_label;
      // The reply is held until the user answers. Files that FileHandles::add skips are missing
      // from the result, and a cancelled dialog resolves to [].
      run_chooser(window->window, multiple, accept, [handles, owner, reply](std::vector<std::string> paths) {
        reply->resolve(describe_all(handles->add(owner, paths)));
      });
    });
    app.router().add("files.slice", [handles](const CallerInfo& caller, const json& args, CommandReplyPtr reply) {
      handles->slice(caller.window_label, args, std::move(reply));
    });
    app.router().add("files.release", [handles](const CallerInfo& caller, const json& args, CommandReplyPtr reply) {
      if (!args.is_object() || !args.contains("handle") || !args["handle"].is_string()) {
        return reply->reject("files.release expects {handle}");
      }
      // An unknown handle or one of another window is ignored, and the page still gets null, so
      // releasing twice is harmless.
      handles->release(caller.window_label, args["handle"].get<std::string>());
      reply->resolve(nullptr);
    });
    return StartUp::kContinue;
  }

  void window_created(HostApp& app, HostWindow& window) override {
    // One Link serves all three handlers of this view. Only the first connection carries the
    // function that deletes it; the other two borrow it, so giving them one as well would free it
    // twice.
    auto* link = new Link{&app, handles_, window.label, window.window};
    g_signal_connect_data(window.view, "run-file-chooser", G_CALLBACK(on_run_file_chooser), link,
                          [](gpointer data, GClosure*) { delete static_cast<Link*>(data); }, GConnectFlags{});
    g_signal_connect(window.view, "drag-data-received", G_CALLBACK(on_drag_data_received), link);
    // A page that goes away takes its handles with it.
    g_signal_connect(window.view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
                       // Waits for the commit because until then the old page is still shown and
                       // may use its handles.
                       if (event == WEBKIT_LOAD_COMMITTED) {
                         auto* link = static_cast<Link*>(data);
                         link->handles->release_window(link->label);
                       }
                     }),
                     link);
  }

  void window_closing(HostApp&, HostWindow& window) override { handles_->release_window(window.label); }

 private:
  struct Link {
    HostApp* app;
    std::shared_ptr<FileHandles> handles;
    std::string label;
    GtkWindow* window;
  };

  // The page's own <input type="file">: the host shows the chooser, gives the input its files as
  // usual and tells the page the handles, so an upload can go from disk.
  static gboolean on_run_file_chooser(WebKitWebView*, WebKitFileChooserRequest* request, gpointer data) {
    auto* link = static_cast<Link*>(data);
    std::vector<std::string> accept;
    if (const gchar* const* types = webkit_file_chooser_request_get_mime_types(request)) {
      for (; *types; ++types) accept.emplace_back(*types);
    }
    // The dialog answers after this handler has returned, so the request needs a reference of its
    // own. It sits in a shared_ptr because std::function requires a copyable callback.
    std::shared_ptr<WebKitFileChooserRequest> held(WEBKIT_FILE_CHOOSER_REQUEST(g_object_ref(request)), g_object_unref);
    run_chooser(link->window, webkit_file_chooser_request_get_select_multiple(request), accept,
                [held, app = link->app, handles = link->handles, label = link->label](std::vector<std::string> paths) {
                  // A cancelled dialog must still answer the request; no event is sent then.
                  if (paths.empty()) return webkit_file_chooser_request_cancel(held.get());
                  // WebKit expects a null-terminated array. The pointers borrow from `paths`,
                  // which stays unchanged until the call returns.
                  std::vector<const char*> list;
                  for (const auto& path : paths) list.push_back(path.c_str());
                  list.push_back(nullptr);
                  webkit_file_chooser_request_select_files(held.get(), list.data());
                  app->emit_event(label, "files-chosen", json{{"files", describe_all(handles->add(label, paths))}});
                });
    // Tells WebKit that the request is handled, so it does not open its own chooser.
    return TRUE;
  }

  // Drops still reach the page as usual; the host adds the handles of the dropped files.
  static void on_drag_data_received(GtkWidget*, GdkDragContext*, gint, gint, GtkSelectionData* data, guint, guint,
                                    gpointer user_data) {
    auto* link = static_cast<Link*>(user_data);
    g_auto(GStrv) uris = gtk_selection_data_get_uris(data);
    // Null when the drop carries no URIs, for example dragged text.
    if (!uris) return;
    std::vector<std::string> paths;
    for (char** uri = uris; *uri; ++uri) {
      g_autofree char* path = g_filename_from_uri(*uri, nullptr, nullptr);
      if (path) paths.emplace_back(path);
    }
    auto files = link->handles->add(link->label, paths);
    // A drop of only folders or unreadable files records nothing and sends no event.
    if (!files.empty()) link->app->emit_event(link->label, "files-dropped", json{{"files", describe_all(files)}});
  }

  std::shared_ptr<FileHandles> handles_;
};

}  // namespace

std::unique_ptr<Facility> make_file_chooser_facility(std::shared_ptr<FileHandles> handles) {
  return std::make_unique<FileChooserFacility>(std::move(handles));
}

}  // namespace mavoli
