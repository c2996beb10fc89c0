/*
 * Builds the shared web context and connects the app scheme to its two sources of answers. The
 * asset lookup and the routes travel together in one heap object, which WebKit passes to the
 * callback on each request and destroys through destroy_servers. Routes are tried first, then the
 * asset table.
 */
#include "web_context.h"

#include "scheme_handler.h"

namespace mavoli {
namespace {

struct AppSchemeServers {
  AssetLookup assets;
  SchemeRoutes routes;
};

// Prefixes are compared with the path before asset_path_for_request normalises it, so
// "//__bridge/fetch/" does not match the "/__bridge/fetch/" route and goes to the table.
void on_app_scheme_request(WebKitURISchemeRequest* request, gpointer data) {
  const auto* servers = static_cast<const AppSchemeServers*>(data);
  const char* path = webkit_uri_scheme_request_get_path(request);
  if (const SchemeRouteHandler* route = servers->routes.find(path ? path : "")) return (*route)(request);
  answer_scheme_request(request, servers->assets);
}

void destroy_servers(gpointer data) {
  std::unique_ptr<AppSchemeServers>(static_cast<AppSchemeServers*>(data));
}

}  // namespace

std::unique_ptr<WebEngine> WebEngine::create(const HostPaths& paths, AssetLookup assets, SchemeRoutes routes) {
  std::string data_dir = paths.data_dir.string();
  std::string cache_dir = (paths.cache_dir / "webkit").string();
  GObjectPtr<WebKitWebsiteDataManager> data_manager = adopt(webkit_website_data_manager_new(
      "base-data-directory", data_dir.c_str(), "base-cache-directory", cache_dir.c_str(), nullptr));
  GObjectPtr<WebKitWebContext> context =
      adopt(webkit_web_context_new_with_website_data_manager(data_manager.get()));

  // The context owns its copy of the lookup and routes and frees them with the scheme registration.
  auto servers = std::make_unique<AppSchemeServers>(AppSchemeServers{std::move(assets), std::move(routes)});
  webkit_web_context_register_uri_scheme(context.get(), kAppScheme, on_app_scheme_request, servers.release(),
                                         destroy_servers);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context.get());
  // Without this, WebKit would not treat interface pages as a secure origin.
  webkit_security_manager_register_uri_scheme_as_secure(security, kAppScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kAppScheme);
  return std::make_unique<WebEngine>(std::move(context));
}

}  // namespace mavoli
