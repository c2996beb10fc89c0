// Paths under app://localhost/ that a facility answers itself instead of the embedded file table.
// A route owns its request: it must finish it exactly once, now or later on the main thread.
#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace mavoli {

// Reserved for the page's one-round-trip service requests (http_stream_route.h); the page learns
// it from window.__MAVOLI__.streamPath.
inline constexpr std::string_view kHttpStreamPath = "/__bridge/fetch/";

using SchemeRouteHandler = std::function<void(WebKitURISchemeRequest* request)>;

class SchemeRoutes {
 public:
  // `prefix` starts and ends with "/" ("/__bridge/fetch/").
  void add(std::string prefix, SchemeRouteHandler handler) {
    routes_.emplace_back(std::move(prefix), std::move(handler));
  }
  // The handler for a request path as WebKit gives it, or null for the file table.
  const SchemeRouteHandler* find(std::string_view path) const {
    for (const auto& [prefix, handler] : routes_) {
      if (path.starts_with(prefix)) return &handler;
    }
    return nullptr;
  }

 private:
  std::vector<std::pair<std::string, SchemeRouteHandler>> routes_;
};

}  // namespace mavoli
