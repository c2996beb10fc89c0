#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "database.hpp"
#include "permission_map.hpp"

namespace mavoli::service {

class Exchange;

struct SignedInUser {
  std::string id;
  std::string email;
  std::optional<std::string> first_name;
  std::optional<std::string> last_name;
  std::optional<std::string> job_title;
  std::optional<std::string> phone_number;
  std::optional<std::string> date_of_birth;
  std::optional<std::string> avatar_key;
  std::optional<std::string> active_organisation_id;
  bool is_superuser = false;
};

// An organisation the user can see: one they belong to (`is_member`), or one that owns a project they were
// invited to (then they hold nothing in it).
struct OrganisationAccess {
  std::string id;
  std::string name;
  std::string account_type;  // "host" or "guest"
  std::optional<std::string> logo_key;
  bool is_demo = false;
  std::optional<std::string> demo_expires_at;
  bool is_member = false;
  bool is_admin = false;
  std::optional<std::string> template_id;
  PermissionMap permissions;
};

// A project the user can reach: as a project member, or as an administrator of the organisation that owns it
// (organisation administrators reach every project of their organisation with every permission).
struct ProjectAccess {
  std::string id;
  std::string organisation_id;
  std::string organisation_name;
  std::string name;
  std::optional<std::string> logo_key;
  std::optional<std::string> archived_at;
  bool is_admin = false;
  std::optional<std::string> template_id;
  PermissionMap permissions;
};

// Who is asking and what they may reach, read fresh for each request so a change of membership or template
// takes effect on the next call.
struct RequestContext {
  SignedInUser user;
  std::vector<OrganisationAccess> organisations;  // members' organisations first, then the others; by name
  std::vector<ProjectAccess> projects;            // by organisation name, live before archived, by name

  const OrganisationAccess* organisation(std::string_view id) const;
  const ProjectAccess* project(std::string_view id) const;
  // The active organisation when the user still belongs to it.
  const OrganisationAccess* active_organisation() const;
};

// Reads a user's context; nullopt when the user does not exist.
std::optional<RequestContext> load_request_context(Connection& connection, std::string_view user_id);

// The signed-in user of the request, or HttpError 401.
RequestContext require_user(Exchange& exchange);

// HttpError 403 unless the user belongs to the organisation.
const OrganisationAccess& require_org_member(const RequestContext& context, std::string_view organisation_id);

// HttpError 403 unless the user can reach the project; 404 when it exists for the user under another
// organisation than the path names.
const ProjectAccess& require_project_member(const RequestContext& context, std::string_view organisation_id,
                                            std::string_view project_id);

// HttpError 403 unless the permission is held.
void require_permission(const OrganisationAccess& organisation, std::string_view permission_key);
void require_permission(const ProjectAccess& project, std::string_view permission_key);

// HttpError 403 for an archived project, which every tool treats as read-only.
void require_writable(const ProjectAccess& project);

}  // namespace mavoli::service
