// The project settings page's site address. (Project information and archiving sit with the project records
// in projects.cpp; logos and photos in images.cpp.)

#include "core/json_reply.hpp"
#include "core/module.hpp"
#include "tools/addresses.hpp"

namespace mavoli::service::tools::project_settings {
namespace {

void update_address(Request& request) {
  const auto& project = request.project();
  const auto address = street_address_from(request.json());
  auto& db = request.db();
  save_project_address(db, project.id, address);
  reply_success(request.response(),
                {{"message", "Project address updated"}, {"data", *project_address_json(db, project.id)}});
}

void declare_routes(RouteTable& routes) {
  routes.add({.method = "POST",
              .path = "/api/projects/{projectId}/settings/address",
              .scope = Scope::Project,
              .permission = "can_manage_settings",
              .writes = true,
              .handler = update_address});
}

const ModuleRegistration registered{{.name = "project_settings", .routes = declare_routes}};

}  // namespace

}  // namespace mavoli::service::tools::project_settings
