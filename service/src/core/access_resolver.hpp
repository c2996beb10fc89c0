#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "database.hpp"
#include "permission_map.hpp"
#include "request_context.hpp"

namespace mavoli::service {

// How templates become what a user holds. One rule for every place that asks:
// - an administrator of the organisation holds every permission of the organisation and of each of its
//   projects; an administrator of a project holds every permission of that project;
// - anyone else holds what their assigned template grants, and only when that template is one the
//   organisation defines for the scope (a project template of the whole organisation, or of that very
//   project). A template of another organisation, or of another project, grants nothing here.

// One membership, as stored, before it is resolved.
struct Membership {
  PermissionScope scope = PermissionScope::Organisation;
  std::string organisation_id;
  std::optional<std::string> project_id;  // for project scope
  bool administrator = false;
  std::optional<std::string> template_id;
};

PermissionMap resolve_permissions(Connection& connection, const Membership& membership);

// Where a question is asked: an organisation, or a project of it.
struct AccessScope {
  std::string organisation_id;
  std::optional<std::string> project_id;
};

// Whether the user holds `permission_key` there. A project that belongs to another organisation than the
// scope names, or that the user cannot reach, holds nothing.
bool can(const RequestContext& context, const AccessScope& scope, std::string_view permission_key);
bool can(Connection& connection, std::string_view user_id, const AccessScope& scope,
         std::string_view permission_key);

// The permission keys behind a tool's action flags; an empty key means the tool offers no such action.
struct ToolActionKeys {
  std::string_view create;
  std::string_view edit;
  std::string_view manage;
};

// The flags a tool sends beside its register or record (`canCreate`, `canEdit`, `canManage`). An archived
// project is read-only in every tool, so there all three are false.
struct RecordFlags {
  bool can_create = false;
  bool can_edit = false;
  bool can_manage = false;

  nlohmann::json to_json() const;
};

RecordFlags record_flags(const ProjectAccess& project, const ToolActionKeys& keys);

}  // namespace mavoli::service
