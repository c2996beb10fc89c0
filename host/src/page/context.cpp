/*
 * Builds the read-only context the program starts with. It checks the configuration, makes sure
 * the table holds the page shell, decodes the default icon, and then moves everything into one
 * shared object. The threaded variant runs the same build on a larger stack and turns errors and
 * exceptions into a ContextBuildOutcome. Its caller waits for the thread to end, so the two never
 * use the data at the same time.
 */
#include "context.h"

#include <pthread.h>

#include <exception>
#include <set>


namespace mavoli {
namespace {

Status check_configuration(const Configuration& config) {
  if (config.windows.empty()) return Failure{"the configuration lists no window"};
  std::set<std::string> labels;
  for (const WindowConfig& window : config.windows) {
    if (window.label.empty()) return Failure{"a configured window has no label"};
    // insert reports false in `second` when the label is already in the set.
    if (!labels.insert(window.label).second)
      return Failure{"window label \"" + window.label + "\" is used twice"};
  }
  if (config.deep_link_scheme.empty()) return Failure{"the configuration has no deep-link scheme"};
  return {};
}

Expected<GObjectPtr<GdkPixbuf>> decode_icon(const std::string& bytes) {
  GObjectPtr<GdkPixbufLoader> loader(gdk_pixbuf_loader_new());
  g_autoptr(GError) error = nullptr;
  bool written = gdk_pixbuf_loader_write(loader.get(), reinterpret_cast<const guchar*>(bytes.data()),
                                         bytes.size(), &error);
  // close() must run even after a failed write, or the loader complains when finalised.
  bool closed = gdk_pixbuf_loader_close(loader.get(), written ? &error : nullptr);
  // The close above gets `error` only after a successful write, because a GError that is already
  // set must not be set again.
  if (!written || !closed) return Failure{error ? error->message : "unknown image format"};
  GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader.get());
  if (!pixbuf) return Failure{"no image in the data"};
  // The loader owns the pixbuf and is released on return, so the result needs its own reference.
  return retain(pixbuf);
}

void* run_work(void* data) {
  (*static_cast<const std::function<void()>*>(data))();
  return nullptr;
}

}  // namespace

Expected<std::shared_ptr<const GeneratedContext>> build_generated_context(Configuration config,
                                                                          AssetLookup assets) {
  if (Status checked = check_configuration(config); !checked) return Failure{checked.error()};
  if (!assets) return Failure{"no embedded file table"};

  // Every lookup falls back to the page shell, so "found" means the table answered with the very
  // path that was asked for.
  std::optional<assets::Asset> shell = assets("/index.html");
  if (!shell || shell->path != "/index.html") return Failure{"the embedded file table has no /index.html"};

  auto context = std::make_shared<GeneratedContext>();
  // An absent icon is no failure: the lookup then answers with "/index.html", the paths differ,
  // and the icon stays null.
  if (std::optional<assets::Asset> icon = assets(config.default_icon_path);
      icon && icon->path == config.default_icon_path) {
    auto decoded = decode_icon(icon->bytes);
    if (!decoded)
      return Failure{"the default window icon " + config.default_icon_path +
                     " cannot be read: " + decoded.error()};
    context->default_window_icon = std::move(decoded).value();
  }
  // Moved only now, because the icon step above still reads the path from `config`.
  context->config = std::move(config);
  context->assets = std::move(assets);
  return std::shared_ptr<const GeneratedContext>(std::move(context));
}

bool run_on_thread_with_stack(std::size_t stack_bytes, const std::function<void()>& work) {
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) return false;
  // Fails for a size the system does not accept, such as one below its minimum; no thread is
  // started then.
  bool configured = pthread_attr_setstacksize(&attributes, stack_bytes) == 0;
  pthread_t thread;
  bool started = configured && pthread_create(&thread, &attributes, run_work,
                                              const_cast<std::function<void()>*>(&work)) == 0;
  pthread_attr_destroy(&attributes);
  if (!started) return false;
  // Joining before returning keeps `work`, and whatever it refers to, alive while the thread uses
  // it.
  pthread_join(thread, nullptr);
  return true;
}

ContextBuildOutcome build_generated_context_on_thread(Configuration config, AssetLookup assets) {
  ContextBuildOutcome outcome;
  auto work = [&] {
    // Linux limits thread names to 15 characters; this one has 14.
    pthread_setname_np(pthread_self(), "mavoli-context");
    // An exception leaving the thread's entry function would end the process, so everything is
    // caught here. `kind` starts as kBuilt and changes only on failure.
    try {
      auto built = build_generated_context(std::move(config), std::move(assets));
      if (built) {
        outcome.context = std::move(built).value();
      } else {
        outcome.kind = ContextBuildOutcome::Kind::kBuildFailed;
        outcome.error = built.error();
      }
    } catch (const std::exception& e) {
      outcome.kind = ContextBuildOutcome::Kind::kBuildFailed;
      outcome.error = e.what();
    } catch (...) {
      outcome.kind = ContextBuildOutcome::Kind::kBuildFailed;
      outcome.error = "unknown exception";
    }
  };
  if (!run_on_thread_with_stack(kContextThreadStackBytes, work)) {
    outcome.kind = ContextBuildOutcome::Kind::kThreadNotStarted;
  }
  return outcome;
}

}  // namespace mavoli
