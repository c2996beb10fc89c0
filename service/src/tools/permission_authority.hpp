#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "core/database.hpp"
#include "core/permission_catalogue.hpp"
#include "core/request_context.hpp"

namespace mavoli::service::tools {

// What the permission pages and operations share: templates as stored, who may look at and change them, and
// the rule that an organisation never loses its last person able to manage permissions.

// A stored permission template. Organisation templates and organisation-wide project templates have no
// project; a project's own templates name it.
struct TemplateRecord {
  std::string id;
  std::string organisation_id;
  std::optional<std::string> project_id;
  PermissionScope scope = PermissionScope::Organisation;
  std::string name;
  std::optional<std::string> description;
  std::string icon;
  std::string created_at;

  bool is_owner() const;
};

std::optional<TemplateRecord> find_template(Connection& db, std::string_view template_id);

// A template called "owner" (any letter case) is the organisation's full-access template: the service keeps
// it as it is, and no other template may take such a name.
bool is_owner_name(std::string_view name);

// The template as the permission pages list it. `seen_from_project` marks organisation-wide project templates
// on a project's page, where they are read-only.
nlohmann::json template_json(const TemplateRecord& record, bool seen_from_project);

// Where a template lives, for the authority checks: the organisation, and the project for a project's own
// templates.
struct TemplatePlace {
  std::string organisation_id;
  std::optional<std::string> project_id;
};

inline TemplatePlace place_of(const TemplateRecord& record) {
  return {record.organisation_id, record.project_id};
}

// HttpError 403 unless the caller holds can_manage_permissions where the templates live: in the organisation
// (as a member) for its own templates, in the project for a project's templates, which must also not be
// archived. 404 when the project is not the organisation's.
void require_manage_authority(const RequestContext& context, const TemplatePlace& place);

// HttpError 403 unless the caller may look at the templates and assignments there (can_view_permissions or
// can_manage_permissions).
void require_view_authority(const PermissionMap& held);

// Whether the caller may read what `record` grants: anyone who may view permissions where it lives, and for
// an organisation-wide project template also anyone who may view permissions in a project of that
// organisation (the template is offered there).
bool may_read_template(const RequestContext& context, const TemplateRecord& record);

// HttpError 409 when, as the database stands (inside the caller's transaction, after its change), no member
// of the organisation can manage permissions any more: nobody would be left to undo the change.
void require_permission_manager_remains(Connection& db, std::string_view organisation_id);

}  // namespace mavoli::service::tools
