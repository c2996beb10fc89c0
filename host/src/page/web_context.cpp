#include "web_context.h"

#include "scheme_handler.h"

namespace mavoli {
namespace {

void on_app_scheme_request(WebKitURISchemeRequest* request, gpointer data) {
  answer_scheme_request(request, *static_cast<const AssetLookup*>(data));
}

void destroy_asset_lookup(gpointer data) {
  std::unique_ptr<AssetLookup>(static_cast<AssetLookup*>(data));
}

}  // namespace

std::unique_ptr<WebEngine> WebEngine::create(const HostPaths& paths, AssetLookup assets) {
  std::string data_dir = paths.data_dir.string();
  std::string cache_dir = (paths.cache_dir / "webkit").string();
  GObjectPtr<WebKitWebsiteDataManager> data_manager = adopt(webkit_website_data_manager_new(
      "base-data-directory", data_dir.c_str(), "base-cache-directory", cache_dir.c_str(), nullptr));
  GObjectPtr<WebKitWebContext> context =
      adopt(webkit_web_context_new_with_website_data_manager(data_manager.get()));

  // The context owns its copy of the lookup and frees it with the scheme registration.
  auto lookup = std::make_unique<AssetLookup>(std::move(assets));
  webkit_web_context_register_uri_scheme(context.get(), kAppScheme, on_app_scheme_request, lookup.release(),
                                         destroy_asset_lookup);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context.get());
  webkit_security_manager_register_uri_scheme_as_secure(security, kAppScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kAppScheme);
  return std::make_unique<WebEngine>(std::move(context));
}

}  // namespace mavoli
