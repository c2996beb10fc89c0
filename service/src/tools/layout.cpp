// The root layout load: who is signed in, and the organisations and projects the project switcher offers.

#include "core/json_reply.hpp"
#include "core/request_context.hpp"
#include "core/router.hpp"
#include "tools/identity_json.hpp"
#include "tools/tool_modules.hpp"

namespace mavoli::service::tools::layout {
namespace {

using nlohmann::json;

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
  json active = nullptr;
  if (const auto* organisation = context.active_organisation()) {
    active = {{"id", organisation->id},
              {"isDemo", organisation->is_demo},
              {"demoExpiresAt", optional_json(organisation->demo_expires_at)}};
  }
  return {{"organisations", organisations}, {"projects", projects}, {"userActiveOrganisation", active}};
}

void root_layout(Exchange& exchange) {
  const auto context = require_user(exchange);
  reply_success(exchange.response,
                {{"id", context.user.id}, {"user", user_json(context)}, {"header", header_json(context)}});
}

}  // namespace

void register_routes(Router& router) {
  router.get("/api/layout", root_layout);
}

}  // namespace mavoli::service::tools::layout
