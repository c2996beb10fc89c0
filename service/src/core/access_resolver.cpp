/*
 * Turns a stored membership into a permission map and answers whether a user holds a permission.
 * Resolving reads the templates from the database, while questions asked with a request context
 * only look up maps it already carries. Whatever is not found, be it a context, an organisation, a
 * project or a matching template, ends as no permission and not as an error.
 */
#include "access_resolver.hpp"

namespace mavoli::service {

PermissionMap resolve_permissions(Connection& connection, const Membership& membership) {
  // Administrators return before any template is read, so a template_id on their membership has no
  // effect.
  if (membership.administrator) return PermissionMap::everything(membership.scope);
  PermissionMap map;
  if (!membership.template_id) return map;
  // The template must be the organisation's own, of this scope, and (for a project) either for the whole
  // organisation or for this project; the grants count only within the template's scope.
  auto statement = connection.prepare(
      "SELECT p.tool_key, p.name FROM permission_templates t "
      "JOIN permission_template_grants g ON g.template_id = t.id "
      "JOIN permissions p ON p.id = g.permission_id AND p.scope = t.scope "
      "WHERE t.id = ?1 AND t.organisation_id = ?2 AND t.scope = ?3 "
      "  AND (t.project_id IS NULL OR t.project_id = ?4) "
      "ORDER BY p.rowid");
  // Organisation scope binds NULL as ?4. A comparison with NULL is never true in SQL, so only
  // templates without a project_id can match then.
  statement.bind_all(*membership.template_id, membership.organisation_id, scope_word(membership.scope),
                     membership.scope == PermissionScope::Project ? membership.project_id : std::nullopt);
  while (statement.step()) map.grant(statement.text(0), statement.text(1));
  return map;
}

bool can(const RequestContext& context, const AccessScope& scope, std::string_view permission_key) {
  // With a project named, only that project's map counts; the organisation's permissions are not a
  // fallback.
  if (scope.project_id) {
    const auto* project = context.project(*scope.project_id);
    return project != nullptr && project->organisation_id == scope.organisation_id &&
           project->permissions.has(permission_key);
  }
  const auto* organisation = context.organisation(scope.organisation_id);
  return organisation != nullptr && organisation->permissions.has(permission_key);
}

bool can(Connection& connection, std::string_view user_id, const AccessScope& scope,
         std::string_view permission_key) {
  // Loads a context on each call, so a caller with several questions does less work by loading one
  // and using the other overload.
  const auto context = load_request_context(connection, user_id);
  return context && can(*context, scope, permission_key);
}

nlohmann::json RecordFlags::to_json() const {
  return {{"canCreate", can_create}, {"canEdit", can_edit}, {"canManage", can_manage}};
}

RecordFlags record_flags(const ProjectAccess& project, const ToolActionKeys& keys) {
  if (project.archived_at) return {};
  const auto holds = [&](std::string_view key) { return !key.empty() && project.permissions.has(key); };
  // Filled by position: the order must follow RecordFlags, and as all three are bool, a swap would
  // still compile.
  return {holds(keys.create), holds(keys.edit), holds(keys.manage)};
}

}  // namespace mavoli::service
