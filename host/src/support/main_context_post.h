// Runs a task later on a given GMainContext: how work crosses between the main thread and the
// HTTP bridge's network thread. The task always runs from the context's loop, never inline,
// even when posted from the context's own thread.
#pragma once

#include <glib.h>

#include <functional>

namespace mavoli {

void post_to_context(GMainContext* context, std::function<void()> task);

}  // namespace mavoli
