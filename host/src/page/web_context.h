// The web engine shared by every window: one WebKitWebContext with the host's own data folders and
// the app:// scheme that serves the embedded interface.
#pragma once

#include <webkit2/webkit2.h>

#include <memory>

#include "context.h"
#include "expected.h"
#include "glib_handles.h"
#include "host_paths.h"

namespace mavoli {

class WebEngine {
 public:
  // Local storage and other site data go under paths.data_dir, the engine's caches under
  // paths.cache_dir/webkit.
  static std::unique_ptr<WebEngine> create(const HostPaths& paths, AssetLookup assets);

  explicit WebEngine(GObjectPtr<WebKitWebContext> context) : context_(std::move(context)) {}

  WebKitWebContext* context() const { return context_.get(); }

 private:
  GObjectPtr<WebKitWebContext> context_;
};

}  // namespace mavoli
