/*
 * Reads stored permission templates and decides who may look at them or change them. The authority
 * checks work from the RequestContext or PermissionMap handed to them, while find_template and
 * require_permission_manager_remains query the caller's own connection and so see its uncommitted
 * changes. The require_ functions refuse by throwing HttpError; may_read_template returns a bool
 * and leaves the refusal to its caller.
 */
#include "tools/permission_authority.hpp"

#include "core/http_error.hpp"
#include "core/plain_text.hpp"
#include "tools/identity_json.hpp"

namespace mavoli::service::tools {
namespace {

constexpr std::string_view kManagePermissions = "can_manage_permissions";
constexpr std::string_view kViewPermissions = "can_view_permissions";

// Managing implies viewing, so a template that grants only can_manage_permissions still opens the
// pages.
bool may_view(const PermissionMap& held) {
  return held.has(kViewPermissions) || held.has(kManagePermissions);
}

}  // namespace

// Matches anywhere in the name, so "Project Owner" counts just as "OWNER" does.
bool is_owner_name(std::string_view name) {
  return contains_ignoring_case(name, "owner");
}

bool TemplateRecord::is_owner() const {
  return is_owner_name(name);
}

std::optional<TemplateRecord> find_template(Connection& db, std::string_view template_id) {
  auto row = db.prepare(
      "SELECT id, organisation_id, project_id, scope, name, description, icon, created_at "
      "FROM permission_templates WHERE id = ?1");
  row.bind_all(template_id);
  if (!row.step()) return std::nullopt;
  // Columns are read by position, in the order of the SELECT. Any scope word other than "project"
  // becomes Organisation.
  return TemplateRecord{row.text(0),
                        row.text(1),
                        row.optional_text(2),
                        row.text(3) == "project" ? PermissionScope::Project : PermissionScope::Organisation,
                        row.text(4),
                        row.optional_text(5),
                        row.text(6),
                        row.text(7)};
}

nlohmann::json template_json(const TemplateRecord& record, bool seen_from_project) {
  return {{"id", record.id},
          {"name", record.name},
          {"description", optional_json(record.description)},
          {"icon", record.icon},
          {"scope", std::string(scope_word(record.scope))},
          {"organisationId", record.organisation_id},
          {"projectId", optional_json(record.project_id)},
          {"isBaseTemplate", seen_from_project && !record.project_id},
          {"isOwnerTemplate", record.is_owner()},
          {"dateCreated", record.created_at}};
}

void require_manage_authority(const RequestContext& context, const TemplatePlace& place) {
  if (place.project_id) {
    const auto& project = require_project_member(context, place.organisation_id, *place.project_id);
    require_permission(project, kManagePermissions);
    require_writable(project);
    return;
  }
  require_permission(require_org_member(context, place.organisation_id), kManagePermissions);
}

void require_view_authority(const PermissionMap& held) {
  if (!may_view(held)) throw HttpError(403, "Access denied", "Missing permission can_view_permissions");
}

bool may_read_template(const RequestContext& context, const TemplateRecord& record) {
  // A project's own template is decided here alone: view rights in the organisation do not help a
  // caller whose context lacks that project.
  if (record.project_id) {
    const auto* project = context.project(*record.project_id);
    return project != nullptr && project->organisation_id == record.organisation_id &&
           may_view(project->permissions);
  }
  if (const auto* organisation = context.organisation(record.organisation_id);
      organisation != nullptr && may_view(organisation->permissions)) {
    return true;
  }
  if (record.scope != PermissionScope::Project) return false;
  for (const auto& project : context.projects) {
    if (project.organisation_id == record.organisation_id && may_view(project.permissions)) return true;
  }
  return false;
}

// Call it after the change and before the commit, as assign_in_organisation does: the throw then
// skips the commit. An admin counts without any template; other members count only through an
// organisation template of this same organisation that grants the permission.
void require_permission_manager_remains(Connection& db, std::string_view organisation_id) {
  auto managers = db.prepare(
      "SELECT count(*) FROM organisation_members m WHERE m.organisation_id = ?1 AND (m.is_admin = 1 OR "
      "EXISTS ("
      "  SELECT 1 FROM permission_templates t JOIN permission_template_grants g ON g.template_id = t.id "
      "  WHERE t.id = m.permission_template_id AND t.organisation_id = m.organisation_id "
      "    AND t.scope = 'organisation' AND g.permission_id = ?2))");
  managers.bind_all(organisation_id, permission_id(PermissionScope::Organisation, kManagePermissions));
  // A bare count(*) always yields one row, so the result of step needs no check.
  managers.step();
  if (managers.integer(0) == 0) {
    throw HttpError(409, "This change would leave nobody in the organisation able to manage permissions");
  }
}

}  // namespace mavoli::service::tools
