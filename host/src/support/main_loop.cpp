/*
 * Hands closures to the default main context, either always queued or run at once when the calling
 * thread allows it.
 */
#include "main_loop.h"

#include <glib.h>

#include <memory>

#include "main_context_post.h"

namespace mavoli {

void post_to_main_loop(std::function<void()> task) {
  post_to_context(g_main_context_default(), std::move(task));
}

void run_on_main_thread(std::function<void()> task) {
  using Task = std::function<void()>;
  auto owned = std::make_unique<Task>(std::move(task));
  g_main_context_invoke_full(
      nullptr, G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<Task*>(data))();
        // GLib repeats the function while it returns true, even in the direct case, so this makes
        // the task run once.
        return G_SOURCE_REMOVE;
      },
      owned.release(), [](gpointer data) { std::unique_ptr<Task>(static_cast<Task*>(data)); });
}

}  // namespace mavoli
