// The generated application context: the configuration, the embedded interface table and the
// default window icon decoded from that table. Built once at start on a thread of its own with a
// large stack, before the application exists. (The command permission table is compiled in with the
// bridges, permissions.h; the HTTP bridge facility installs its check on the router, which refuses
// every command until then.)
#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "asset_table.h"
#include "configuration.h"
#include "expected.h"
#include "glib_handles.h"

namespace mavoli {

// Looks a request path up in the embedded table (with the single-page fallbacks); nullopt only when
// not even the page shell exists.
using AssetLookup = std::function<std::optional<assets::Asset>(std::string_view request_path)>;

struct GeneratedContext {
  Configuration config;
  AssetLookup assets;
  GObjectPtr<GdkPixbuf> default_window_icon;  // null when the table carries no such icon
};

// Fails when the configuration is inconsistent, the table has no page shell, or the icon the
// configuration names is in the table but cannot be decoded.
Expected<std::shared_ptr<const GeneratedContext>> build_generated_context(Configuration config,
                                                                          AssetLookup assets);

inline constexpr std::size_t kContextThreadStackBytes = 8 * 1024 * 1024;

// Runs `work` on a new thread whose stack is `stack_bytes` and waits for it to finish. False when
// the thread could not be started (then `work` did not run).
bool run_on_thread_with_stack(std::size_t stack_bytes, const std::function<void()>& work);

struct ContextBuildOutcome {
  enum class Kind { kBuilt, kThreadNotStarted, kBuildFailed } kind = Kind::kBuilt;
  std::shared_ptr<const GeneratedContext> context;  // when built
  std::string error;                                // when the build failed
};

// build_generated_context on its own 8 MiB thread. An exception escaping the build counts as a
// failed build, so nothing of it reaches the caller's thread.
ContextBuildOutcome build_generated_context_on_thread(Configuration config, AssetLookup assets);

}  // namespace mavoli
