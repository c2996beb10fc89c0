// The root layout load: who is signed in, and the organisations and projects the project switcher offers.

#include "core/json_reply.hpp"
#include "core/module.hpp"
#include "tools/identity_json.hpp"

namespace mavoli::service::tools::layout {
namespace {

using nlohmann::json;

// Gathers the context's organisations and projects without a query of its own; projects of all
// organisations share one list, each item naming its organisation.
json header_json(const RequestContext& context) {
  json organisations = json::array();
  for (const auto& organisation : context.organisations) {
    organisations.push_back({{"id", organisation.id},
                             {"name", organisation.name},
                             {"logo", optional_json(organisation.logo_key)}});
  }
  json projects = json::array();
  for (const auto& project : context.projects) {
    projects.push_back(project_item_json(project));
  }
  // Stays null when no organisation is active, so userActiveOrganisation is always present in the
  // answer.
  json active = nullptr;
  if (const auto* organisation = context.active_organisation()) {
    active = {{"id", organisation->id},
              {"isDemo", organisation->is_demo},
              {"demoExpiresAt", optional_json(organisation->demo_expires_at)}};
  }
  return {{"organisations", organisations}, {"projects", projects}, {"userActiveOrganisation", active}};
}

// The user's id is sent both at the top level and inside user.
void root_layout(Request& request) {
  const auto& context = request.user();
  reply_success(request.response(),
                {{"id", context.user.id}, {"user", user_json(context)}, {"header", header_json(context)}});
}

void declare_routes(RouteTable& routes) {
  routes.add({.method = "GET", .path = "/api/layout", .scope = Scope::User, .handler = root_layout});
}

// A namespace-scope object whose constructor runs at static initialisation; it passes on
// declare_routes, which nothing else here calls.
const ModuleRegistration registered{{.name = "layout", .routes = declare_routes}};

}  // namespace

}  // namespace mavoli::service::tools::layout
