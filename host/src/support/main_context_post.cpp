#include "main_context_post.h"

#include <memory>

namespace mavoli {

void post_to_context(GMainContext* context, std::function<void()> task) {
  auto owned = std::make_unique<std::function<void()>>(std::move(task));
  GSource* source = g_idle_source_new();
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(
      source,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      owned.release(),
      // The source owns the task from here on and frees it whether or not it ever ran.
      [](gpointer data) {
        std::unique_ptr<std::function<void()>>(static_cast<std::function<void()>*>(data));
      });
  g_source_attach(source, context);
  g_source_unref(source);
}

}  // namespace mavoli
