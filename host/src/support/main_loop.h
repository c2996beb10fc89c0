// Handing work to the main loop, where every window, tray and web-view call must happen.
#pragma once

#include <functional>

namespace mavoli {

// Queues `task` on the default main context from any thread. It always runs later, from the loop,
// never inside the caller: window requests from handlers go through here so a handler never
// re-enters GTK from inside another signal.
void post_to_main_loop(std::function<void()> task);

// Runs `task` on the thread that owns the default main context: at once when the caller is that
// thread, else queued like post_to_main_loop.
void run_on_main_thread(std::function<void()> task);

}  // namespace mavoli
