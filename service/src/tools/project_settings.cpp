// The project settings page's site address. (Project information and archiving sit with the project records
// in projects.cpp; logos and photos in images.cpp.)

#include "core/administrator_checks.hpp"
#include "core/http_error.hpp"
#include "core/json_reply.hpp"
#include "core/request_context.hpp"
#include "core/router.hpp"
#include "tools/addresses.hpp"
#include "tools/tool_modules.hpp"

namespace mavoli::service::tools::project_settings {
namespace {

void update_address(Exchange& exchange) {
  const auto context = require_user(exchange);
  const auto& project = require_project_admin(context, exchange.path_param(1));
  require_writable(project);
  const auto address = street_address_from(exchange.json());
  auto& db = exchange.db();
  save_project_address(db, project.id, address);
  reply_success(exchange.response,
                {{"message", "Project address updated"}, {"data", *project_address_json(db, project.id)}});
}

}  // namespace

void register_routes(Router& router) {
  router.post("/api/projects/([^/]+)/settings/address", update_address);
}

}  // namespace mavoli::service::tools::project_settings
