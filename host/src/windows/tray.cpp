/*
 * Puts the program's icon into the desktop tray and turns menu choices and icon clicks into
 * actions on the main window. create_tray_icon prefers the app-indicator library, loaded through
 * dlopen, and falls back to a GtkStatusIcon when that API cannot be had. Events are first mapped
 * to a TrayAction by the functions of tray_actions, and perform_tray_action carries it out. The
 * menu from build_tray_menu must exist before the icon is created, and the HostApp must outlive
 * both, because the signal handlers keep a plain pointer or reference to it.
 */
#include "tray.h"

#include <dlfcn.h>
#include <glib/gstdio.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <string>

#include "diagnostics.h"
#include "host_app.h"
#include "main_loop.h"
#include "window_control.h"

namespace mavoli {
namespace {

// Object data key that ties a menu item to its entry in kTrayMenu; separators carry no such data.
constexpr const char* kTrayItemIdKey = "mavoli-tray-item-id";
constexpr const char* kIndicatorId = "mavoli";
// Doubles as the base name of the PNG that write_indicator_icon saves, so the library can find the
// icon by name in that folder.
constexpr const char* kIndicatorIconName = "mavoli-tray";
// The library's headers are not included, so its enum values are spelled out here as plain
// integers.
constexpr int kIndicatorCategoryApplicationStatus = 0;
constexpr int kIndicatorStatusActive = 1;

// The parts of the app-indicator API the host uses, looked up at run time.
struct IndicatorApi {
  void* (*create)(const char* id, const char* icon_name, int category);
  void (*set_status)(void* indicator, int status);
  void (*set_menu)(void* indicator, GtkMenu* menu);
  void (*set_title)(void* indicator, const char* title);
  void (*set_icon_theme_path)(void* indicator, const char* path);
  void (*set_secondary_activate_target)(void* indicator, GtkWidget* item);
};

template <class Fn>
bool resolve(void* library, const char* symbol, Fn& out) {
  // Fn is deduced from the IndicatorApi member, so the signature written there is the one used for
  // the call; the compiler cannot compare it with the library.
  out = reinterpret_cast<Fn>(dlsym(library, symbol));
  return out != nullptr;
}

// The library stays loaded for the life of the process: it registers GObject types, which cannot
// be unloaded.
const IndicatorApi* indicator_api() {
  // The static initialiser runs once, so a failed lookup is remembered too and later calls do not
  // search again.
  static const std::optional<IndicatorApi> api = []() -> std::optional<IndicatorApi> {
    void* library = nullptr;
    for (const char* name : {"libayatana-appindicator3.so.1", "libappindicator3.so.1"}) {
      if ((library = dlopen(name, RTLD_NOW | RTLD_LOCAL))) break;
    }
    if (!library) return std::nullopt;
    IndicatorApi loaded{};
    bool complete =
        resolve(library, "app_indicator_new", loaded.create) &&
        resolve(library, "app_indicator_set_status", loaded.set_status) &&
        resolve(library, "app_indicator_set_menu", loaded.set_menu) &&
        resolve(library, "app_indicator_set_title", loaded.set_title) &&
        resolve(library, "app_indicator_set_icon_theme_path", loaded.set_icon_theme_path) &&
        resolve(library, "app_indicator_set_secondary_activate_target", loaded.set_secondary_activate_target);
    // A single missing symbol rejects the whole table, so callers never meet a null function
    // pointer in it.
    if (!complete) return std::nullopt;
    return loaded;
  }();
  return api ? &*api : nullptr;
}

// Returns a widget the menu still owns, or null when no item has the id. The autoptr frees just
// the list cells, not the children.
GtkWidget* find_menu_item(GtkMenu* menu, std::string_view id) {
  GtkWidget* found = nullptr;
  g_autoptr(GList) children = gtk_container_get_children(GTK_CONTAINER(menu));
  for (GList* child = children; child; child = child->next) {
    auto* item_id = static_cast<const char*>(g_object_get_data(G_OBJECT(child->data), kTrayItemIdKey));
    if (item_id && id == item_id) found = GTK_WIDGET(child->data);
  }
  return found;
}

// Exists to hold the reference: the indicator is kept as long as the TrayIcon object is.
class IndicatorTrayIcon final : public TrayIcon {
 public:
  explicit IndicatorTrayIcon(GObjectPtr<GObject> indicator) : indicator_(std::move(indicator)) {}

 private:
  GObjectPtr<GObject> indicator_;
};

// The indicator is given an icon name plus a folder to find it in; the icon from the embedded
// table is written there first.
Expected<std::string> write_indicator_icon(const std::filesystem::path& folder, GdkPixbuf* icon) {
  std::string dir = folder.string();
  if (g_mkdir_with_parents(dir.c_str(), 0700) != 0)
    return Failure{"cannot create " + dir + ": " + g_strerror(errno)};
  // Gives "mavoli-tray.png"; the name without its extension is what create_indicator passes as the
  // icon name.
  std::string file = (folder / (std::string(kIndicatorIconName) + ".png")).string();
  g_autoptr(GError) error = nullptr;
  if (!gdk_pixbuf_save(icon, file.c_str(), "png", &error, nullptr)) return Failure{error->message};
  return dir;
}

// Writes the icon file before creating the indicator, so a disk error is reported before anything
// reaches the tray.
Expected<std::shared_ptr<TrayIcon>> create_indicator(const IndicatorApi& api, HostApp& app, GtkMenu* menu,
                                                     GdkPixbuf* icon) {
  auto icon_dir = write_indicator_icon(app.paths().cache_dir / "tray", icon);
  if (!icon_dir) return Failure{"tray icon: " + icon_dir.error()};
  void* created = api.create(kIndicatorId, kIndicatorIconName, kIndicatorCategoryApplicationStatus);
  if (!created) return Failure{"the tray indicator could not be created"};
  GObjectPtr<GObject> indicator = adopt(G_OBJECT(created));
  api.set_icon_theme_path(created, icon_dir.value().c_str());
  // A status notifier item shows its title where other trays show a tooltip.
  api.set_title(created, app.config().product_name.c_str());
  api.set_menu(created, menu);
  if (GtkWidget* show = find_menu_item(menu, "show")) api.set_secondary_activate_target(created, show);
  // Activation comes last because a new indicator starts out passive; by now its icon path, title
  // and menu are in place.
  api.set_status(created, kIndicatorStatusActive);
  return std::shared_ptr<TrayIcon>(std::make_shared<IndicatorTrayIcon>(std::move(indicator)));
}

// GtkStatusIcon is deprecated in GTK 3, so the warnings are silenced around this class alone.
G_GNUC_BEGIN_IGNORE_DEPRECATIONS

class StatusIconTrayIcon final : public TrayIcon {
 public:
  // Keeps its own reference to the menu, since on_popup_menu needs it long after the constructor
  // returns.
  StatusIconTrayIcon(HostApp& app, GtkMenu* menu, GdkPixbuf* icon)
      : app_(app), menu_(retain(menu)), icon_(adopt(gtk_status_icon_new_from_pixbuf(icon))) {
    gtk_status_icon_set_tooltip_text(icon_.get(), app.config().product_name.c_str());
    gtk_status_icon_set_title(icon_.get(), app.config().product_name.c_str());
    g_signal_connect(icon_.get(), "button-press-event", G_CALLBACK(on_button), this);
    g_signal_connect(icon_.get(), "button-release-event", G_CALLBACK(on_button), this);
    g_signal_connect(icon_.get(), "popup-menu", G_CALLBACK(on_popup_menu), this);
  }
  // The handlers carry this object as their data; disconnecting them stops a status icon that is
  // still referenced elsewhere from calling into a destroyed object.
  ~StatusIconTrayIcon() override { g_signal_handlers_disconnect_by_data(icon_.get(), this); }

 private:
  static gboolean on_button(GtkStatusIcon*, GdkEventButton* event, gpointer data) {
    TrayClick click;
    // Press and release both arrive here. A left press becomes kClick with kDown and is ignored;
    // its release becomes kClick with kUp and shows the window.
    click.kind = event->type == GDK_2BUTTON_PRESS ? TrayClickKind::kDoubleClick : TrayClickKind::kClick;
    click.state = event->type == GDK_BUTTON_RELEASE ? TrayButtonState::kUp : TrayButtonState::kDown;
    click.button = event->button == GDK_BUTTON_PRIMARY     ? TrayMouseButton::kLeft
                   : event->button == GDK_BUTTON_SECONDARY ? TrayMouseButton::kRight
                                                           : TrayMouseButton::kMiddle;
    auto* self = static_cast<StatusIconTrayIcon*>(data);
    perform_tray_action(self->app_, action_for_click(click));
    return FALSE;  // the right button still reaches "popup-menu"
  }
  static void on_popup_menu(GtkStatusIcon*, guint, guint, gpointer data) {
    auto* self = static_cast<StatusIconTrayIcon*>(data);
    gtk_menu_popup_at_pointer(self->menu_.get(), nullptr);
  }

  HostApp& app_;
  GObjectPtr<GtkMenu> menu_;
  GObjectPtr<GtkStatusIcon> icon_;
};

G_GNUC_END_IGNORE_DEPRECATIONS

void on_menu_item_activate(GtkMenuItem* item, gpointer data) {
  // An item without an id is treated as an empty id, which maps to kNone.
  auto* id = static_cast<const char*>(g_object_get_data(G_OBJECT(item), kTrayItemIdKey));
  perform_tray_action(*static_cast<HostApp*>(data), action_for_menu_item(id ? id : ""));
}

}  // namespace

void perform_tray_action(HostApp& app, TrayAction action) {
  switch (action) {
    case TrayAction::kShowMain:
      request_show_and_focus(app, "main");
      break;
    case TrayAction::kHideMain:
      request_hide(app, "main");
      break;
    case TrayAction::kQuit:
      // Not from inside the menu's own signal: the exit closes every window.
      post_to_main_loop([&app] { app.request_exit(0); });
      break;
    case TrayAction::kNone:
      break;
  }
}

Expected<GObjectPtr<GtkMenu>> build_tray_menu(HostApp& app) {
  // gtk_menu_new returns a floating reference; sinking it gives the GObjectPtr a real one to own.
  GObjectPtr<GtkMenu> menu(GTK_MENU(g_object_ref_sink(gtk_menu_new())));
  for (const TrayMenuEntry& entry : kTrayMenu) {
    GtkWidget* item = nullptr;
    if (entry.id.empty()) {
      item = gtk_separator_menu_item_new();
    } else {
      item = gtk_menu_item_new_with_label(std::string(entry.label).c_str());
      // The id is copied because a string_view need not end in a null byte, while the readers of
      // this data treat it as a C string. g_free releases the copy along with the item.
      g_object_set_data_full(G_OBJECT(item), kTrayItemIdKey, g_strndup(entry.id.data(), entry.id.size()),
                             g_free);
      g_signal_connect(item, "activate", G_CALLBACK(on_menu_item_activate), &app);
    }
    if (!item) return Failure{"tray menu item could not be created"};
    gtk_menu_shell_append(GTK_MENU_SHELL(menu.get()), item);
    // Items start hidden, so without this the menu would open without them.
    gtk_widget_show(item);
  }
  return menu;
}

Expected<std::shared_ptr<TrayIcon>> create_tray_icon(HostApp& app, GtkMenu* menu, GdkPixbuf* icon) {
  if (!icon) return Failure{"no default window icon"};
  if (const IndicatorApi* api = indicator_api()) return create_indicator(*api, app, menu, icon);
  log_line("libayatana-appindicator3 not available; using a legacy status icon (shown only by XEmbed trays)");
  return std::shared_ptr<TrayIcon>(std::make_shared<StatusIconTrayIcon>(app, menu, icon));
}

}  // namespace mavoli
