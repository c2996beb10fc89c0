// Which template each person holds: one in the organisation, and one in each project they take part in.

#include "core/http_error.hpp"
#include "core/json_reply.hpp"
#include "core/request_context.hpp"
#include "core/module.hpp"
#include "tools/permission_authority.hpp"

namespace mavoli::service::tools::permission_assignments {
namespace {

using nlohmann::json;

// The template to give, which must be one the target offers: an organisation template of the organisation,
// or a project template of the organisation as a whole or of that project. nullopt (the body's null) clears
// the assignment.
std::optional<TemplateRecord> offered_template(Connection& db, const std::optional<std::string>& template_id,
                                               PermissionScope scope, const std::string& organisation_id,
                                               const std::optional<std::string>& project_id) {
  if (!template_id) return std::nullopt;
  auto record = find_template(db, *template_id);
  const bool offered = record && record->scope == scope && record->organisation_id == organisation_id &&
                       (!record->project_id || record->project_id == project_id);
  if (!offered) throw HttpError(400, "Unknown permission template");
  return record;
}

json assignment_answer(const std::optional<TemplateRecord>& record) {
  return {{"templateId", record ? json(record->id) : json(nullptr)},
          {"templateName", record ? json(record->name) : json(nullptr)}};
}

void assign_in_organisation(Request& request) {
  auto& exchange = request.exchange;
  const auto body = exchange.json();
  const auto organisation_id = body.require_string("organisationId", 64);
  const auto user_id = body.require_string("organisationUserId", 64);
  const auto template_id = body.optional_string("templateId", 64);

  auto& db = exchange.db();
  Transaction transaction(db);
  const auto record =
      offered_template(db, template_id, PermissionScope::Organisation, organisation_id, std::nullopt);
  db.prepare(
        "UPDATE organisation_members SET permission_template_id = ?1 WHERE organisation_id = ?2 AND user_id "
        "= ?3")
      .bind_all(template_id, organisation_id, user_id)
      .run();
  if (db.changes() == 0) throw HttpError(404, "That person is not a member of this organisation");
  require_permission_manager_remains(db, organisation_id);
  transaction.commit();
  reply_success(exchange.response, assignment_answer(record));
}

// The project and its organisation are both required: a person holds one assignment per project, and
// without them there is no telling which one a change (or a "None") is meant for.
void assign_in_project(Request& request) {
  auto& exchange = request.exchange;
  const auto body = exchange.json();
  const auto organisation_id = body.require_string("organisationId", 64);
  const auto project_id = body.require_string("projectId", 64);
  const auto user_id = body.require_string("userId", 64);
  const auto template_id = body.optional_string("templateId", 64);

  auto& db = exchange.db();
  Transaction transaction(db);
  const auto record =
      offered_template(db, template_id, PermissionScope::Project, organisation_id, project_id);
  db.prepare("UPDATE project_members SET permission_template_id = ?1 WHERE project_id = ?2 AND user_id = ?3")
      .bind_all(template_id, project_id, user_id)
      .run();
  if (db.changes() == 0) throw HttpError(404, "That person is not a member of this project");
  transaction.commit();
  reply_success(exchange.response, assignment_answer(record));
}

}  // namespace

namespace {

void declare_routes(RouteTable& routes) {
  routes.add({.method = "PUT", .path = "/api/permissions/organisation/user-template", .scope = Scope::Organisation,
              .permission = "can_manage_permissions", .writes = true,
              .organisation_id = IdSource::body("organisationId"), .handler = assign_in_organisation});
  routes.add({.method = "PUT", .path = "/api/permissions/project/user-template", .scope = Scope::Project,
              .permission = "can_manage_permissions", .writes = true,
              .organisation_id = IdSource::body("organisationId"), .project_id = IdSource::body("projectId"),
              .handler = assign_in_project});
}

const ModuleRegistration registered{{.name = "permission_assignments", .routes = declare_routes}};

}  // namespace

}  // namespace mavoli::service::tools::permission_assignments
