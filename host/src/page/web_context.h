// The web engine shared by every window: one WebKitWebContext with the host's own data folders and
// the app:// scheme that serves the embedded interface.
#pragma once

#include <webkit2/webkit2.h>

#include <memory>

#include "context.h"
#include "expected.h"
#include "glib_handles.h"
#include "host_paths.h"
#include "scheme_routes.h"

namespace mavoli {

class WebEngine {
 public:
  // Local storage and other site data go under paths.data_dir, the engine's caches under
  // paths.cache_dir/webkit. Requests under a route's prefix go to the route, the rest to `assets`.
  static std::unique_ptr<WebEngine> create(const HostPaths& paths, AssetLookup assets,
                                           SchemeRoutes routes = {});

  explicit WebEngine(GObjectPtr<WebKitWebContext> context) : context_(std::move(context)) {}

  WebKitWebContext* context() const { return context_.get(); }

 private:
  GObjectPtr<WebKitWebContext> context_;
};

}  // namespace mavoli
