#pragma once

#include <string_view>

#include "request_context.hpp"

namespace mavoli::service {

// The checks in front of the operations that change an organisation or a project as a whole: its settings,
// images, administrators, archiving and deletion. Each throws HttpError 403 with a readable reason.

// The caller administers the organisation.
const OrganisationAccess& require_org_admin(const RequestContext& context, std::string_view organisation_id);

// The caller can see the organisation: as a member, or through one of its projects (then holding nothing in
// it).
const OrganisationAccess& require_org_visible(const RequestContext& context,
                                              std::string_view organisation_id);

// The caller can reach the project (by id alone: the settings operations carry no organisation).
const ProjectAccess& require_reachable_project(const RequestContext& context, std::string_view project_id);

// The caller administers the project; administrators of its organisation count as its administrators.
const ProjectAccess& require_project_admin(const RequestContext& context, std::string_view project_id);

}  // namespace mavoli::service
