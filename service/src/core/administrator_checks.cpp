/*
 * Guards that look up the caller's access in a request context and throw a 403 when it falls
 * short. On success they return the access record, so the operation needs no second lookup. The
 * administrator guards run a weaker check first and then test is_admin on its result.
 */
#include "administrator_checks.hpp"

#include "http_error.hpp"

namespace mavoli::service {

const OrganisationAccess& require_org_admin(const RequestContext& context, std::string_view organisation_id) {
  const auto& organisation = require_org_member(context, organisation_id);
  if (!organisation.is_admin) {
    throw HttpError(403, "Access denied", "Only an administrator of this organisation may do this");
  }
  return organisation;
}

const OrganisationAccess& require_org_visible(const RequestContext& context,
                                              std::string_view organisation_id) {
  const auto* organisation = context.organisation(organisation_id);
  // Being present in the context is enough; neither is_admin nor any permission is looked at.
  if (organisation == nullptr)
    throw HttpError(403, "Access denied", "You do not have access to this organisation");
  return *organisation;
}

const ProjectAccess& require_reachable_project(const RequestContext& context, std::string_view project_id) {
  const auto* project = context.project(project_id);
  // An unknown id and a project out of reach get the same answer, so the reply does not tell which
  // projects exist.
  if (project == nullptr) throw HttpError(403, "Access denied", "You do not have access to this project");
  return *project;
}

const ProjectAccess& require_project_admin(const RequestContext& context, std::string_view project_id) {
  const auto& project = require_reachable_project(context, project_id);
  // The organisation is not consulted here, so is_admin must already be true for its
  // administrators when the context is built.
  if (!project.is_admin) throw HttpError(403, "Access denied", "Only a project administrator may do this");
  return project;
}

}  // namespace mavoli::service
