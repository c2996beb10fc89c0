// The web engine runs pages and networking in helper processes that are children of this one. The
// network process keeps the pages' local storage and writes it out as it goes; it finishes once the
// engine is released. A copy started before it has ended (a restart, or a quick quit and start)
// would open that storage while the old process still holds it.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <vector>

namespace mavoli {

// This process's living children that are the engine's helpers (WebKitWebProcess,
// WebKitNetworkProcess); other children, such as an installer the updater started, are left out.
std::vector<pid_t> engine_helper_ids();

// Waits until every process in `pids` has ended (or become some other process's), dispatching the
// default main context meanwhile. Returns false when some are still running at `timeout`.
bool wait_for_processes_to_end(const std::vector<pid_t>& pids, std::chrono::milliseconds timeout);

}  // namespace mavoli
