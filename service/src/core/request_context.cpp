/*
 * Works out who is calling and what they may reach, then lets handlers check against that.
 * require_user() goes from the session token to a user id and on to load_request_context(), which
 * reads the user, the memberships and the projects and resolves the permissions of each. The
 * require_ functions after it run no queries: they look into the loaded context and throw
 * HttpError when something is lacking. What they see is therefore the state at loading, not later
 * changes.
 */
#include "request_context.hpp"

#include <algorithm>

#include "access_resolver.hpp"
#include "http_error.hpp"
#include "router.hpp"
#include "session_cookie.hpp"

namespace mavoli::service {
namespace {

// The fields are filled by position, so the column list and the initialiser must change together.
std::optional<SignedInUser> load_user(Connection& connection, std::string_view user_id) {
  auto statement = connection.prepare(
      "SELECT id, email, first_name, last_name, job_title, phone_number, date_of_birth, avatar_key, "
      "active_organisation_id, is_superuser FROM users WHERE id = ?1");
  statement.bind_all(user_id);
  if (!statement.step()) return std::nullopt;
  return SignedInUser{statement.text(0),          statement.text(1),          statement.optional_text(2),
                      statement.optional_text(3), statement.optional_text(4), statement.optional_text(5),
                      statement.optional_text(6), statement.optional_text(7), statement.optional_text(8),
                      statement.integer(9) != 0};
}

}  // namespace

// The pointer leads into the context's own vector: it holds only while the context lives and the
// vector is not changed.
const OrganisationAccess* RequestContext::organisation(std::string_view id) const {
  const auto it = std::find_if(organisations.begin(), organisations.end(),
                               [&](const OrganisationAccess& organisation) { return organisation.id == id; });
  return it == organisations.end() ? nullptr : &*it;
}

const ProjectAccess* RequestContext::project(std::string_view id) const {
  const auto it = std::find_if(projects.begin(), projects.end(),
                               [&](const ProjectAccess& project) { return project.id == id; });
  return it == projects.end() ? nullptr : &*it;
}

// The stored id alone is not enough. The list also holds organisations known only through a
// project, with is_member false, and a former membership may have left the id behind; both give
// nullptr.
const OrganisationAccess* RequestContext::active_organisation() const {
  if (!user.active_organisation_id) return nullptr;
  const auto* active = organisation(*user.active_organisation_id);
  return active != nullptr && active->is_member ? active : nullptr;
}

std::optional<RequestContext> load_request_context(Connection& connection, std::string_view user_id) {
  // One read transaction, so the user, memberships and templates come from the same moment (or the caller's
  // transaction, when a handler asks from inside one).
  std::optional<Transaction> snapshot;
  if (!connection.in_transaction()) snapshot.emplace(connection, Transaction::Kind::Deferred);
  auto user = load_user(connection, user_id);
  // Nothing has been written at this point, so there is nothing to commit.
  if (!user) return std::nullopt;

  RequestContext context{std::move(*user), {}, {}};

  auto memberships = connection.prepare(
      "SELECT o.id, o.name, o.account_type, o.logo_key, o.is_demo, o.demo_expires_at, m.is_admin, "
      "m.permission_template_id FROM organisation_members m JOIN organisations o ON o.id = m.organisation_id "
      "WHERE m.user_id = ?1 ORDER BY o.name, o.id");
  memberships.bind_all(user_id);
  while (memberships.step()) {
    // Filled by position: the bare true is is_member, as each row here is a membership. The
    // permissions start empty because resolving them needs the id, admin flag and template just
    // stored.
    OrganisationAccess organisation{memberships.text(0),
                                    memberships.text(1),
                                    memberships.text(2),
                                    memberships.optional_text(3),
                                    memberships.integer(4) != 0,
                                    memberships.optional_text(5),
                                    true,
                                    memberships.integer(6) != 0,
                                    memberships.optional_text(7),
                                    {}};
    organisation.permissions =
        resolve_permissions(connection, {PermissionScope::Organisation, organisation.id, std::nullopt,
                                         organisation.is_admin, organisation.template_id});
    context.organisations.push_back(std::move(organisation));
  }

  // Both left joins name the user in their ON clause, so a project stays in the result when one of
  // the two memberships is missing, and COALESCE reads the missing admin flag as 0. The WHERE then
  // keeps projects the user is a member of, or whose organisation they administer. Within an
  // organisation, archived projects come after the others.
  auto projects = connection.prepare(
      "SELECT p.id, p.organisation_id, o.name, p.name, p.logo_key, p.archived_at, "
      "  COALESCE(pm.is_admin, 0), pm.permission_template_id, COALESCE(om.is_admin, 0), "
      "  o.account_type, o.is_demo, o.demo_expires_at, o.logo_key "
      "FROM projects p JOIN organisations o ON o.id = p.organisation_id "
      "LEFT JOIN project_members pm ON pm.project_id = p.id AND pm.user_id = ?1 "
      "LEFT JOIN organisation_members om ON om.organisation_id = p.organisation_id AND om.user_id = ?1 "
      "WHERE pm.user_id IS NOT NULL OR om.is_admin = 1 "
      "ORDER BY o.name, o.id, p.archived_at IS NOT NULL, p.name, p.id");
  projects.bind_all(user_id);
  // Organisations that the user reaches through a project without being a member of them.
  std::vector<OrganisationAccess> project_owners;
  while (projects.step()) {
    const bool organisation_admin = projects.integer(8) != 0;
    ProjectAccess project{projects.text(0),
                          projects.text(1),
                          projects.text(2),
                          projects.text(3),
                          projects.optional_text(4),
                          projects.optional_text(5),
                          organisation_admin || projects.integer(6) != 0,
                          projects.optional_text(7),
                          {}};
    project.permissions =
        resolve_permissions(connection, {PermissionScope::Project, project.organisation_id, project.id,
                                         project.is_admin, project.template_id});
    // Looks in both lists, so an organisation is added once: two projects of the same outside
    // organisation give one entry.
    const bool owner_known =
        context.organisation(project.organisation_id) != nullptr ||
        std::any_of(project_owners.begin(), project_owners.end(),
                    [&](const auto& owner) { return owner.id == project.organisation_id; });
    if (!owner_known) {
      // The two false values are is_member and is_admin. With an empty permission map, the entry
      // describes the organisation but grants nothing in it.
      project_owners.push_back(OrganisationAccess{project.organisation_id, project.organisation_name,
                                                  projects.text(9), projects.optional_text(12),
                                                  projects.integer(10) != 0, projects.optional_text(11),
                                                  false, false, std::nullopt, PermissionMap{}});
    }
    context.projects.push_back(std::move(project));
  }
  // Appended after the loop, so the user's own memberships come first in the list.
  std::move(project_owners.begin(), project_owners.end(), std::back_inserter(context.organisations));
  // Commits only a transaction opened here; the caller's own stays open for the caller to end.
  if (snapshot) snapshot->commit();
  return context;
}

// A missing token, a token without a user and a user that no longer loads all end in the same 401,
// so the answer does not tell which step failed.
RequestContext require_user(Exchange& exchange) {
  const auto token = session_token_of(exchange.request);
  if (token) {
    if (const auto user_id = exchange.state.sessions.user_for(exchange.db(), *token)) {
      if (auto context = load_request_context(exchange.db(), *user_id)) return std::move(*context);
    }
  }
  throw HttpError(401, "Not signed in");
}

// Finding the entry is not enough: one that came in through a project has is_member false and is
// refused. The reference returned points into the context, which must outlive it.
const OrganisationAccess& require_org_member(const RequestContext& context,
                                             std::string_view organisation_id) {
  const auto* organisation = context.organisation(organisation_id);
  if (organisation == nullptr || !organisation->is_member) {
    throw HttpError(403, "Access denied", "You are not a member of this organisation");
  }
  return *organisation;
}

// Access is tested first, so an unknown project and one closed to the caller both give 403. The
// 404 is for a project the caller can reach but has asked for under another organisation's id.
const ProjectAccess& require_project_member(const RequestContext& context, std::string_view organisation_id,
                                            std::string_view project_id) {
  const auto* project = context.project(project_id);
  if (project == nullptr) throw HttpError(403, "Access denied", "You do not have access to this project");
  if (project->organisation_id != organisation_id) throw HttpError(404, "Project not found");
  return *project;
}

namespace {
// Shared by both overloads of require_permission(), so they refuse with the same status and text.
[[noreturn]] void deny(std::string_view permission_key) {
  throw HttpError(403, "Access denied", "Missing permission " + std::string(permission_key));
}
}  // namespace

void require_permission(const OrganisationAccess& organisation, std::string_view permission_key) {
  if (!organisation.permissions.has(permission_key)) deny(permission_key);
}

void require_permission(const ProjectAccess& project, std::string_view permission_key) {
  if (!project.permissions.has(permission_key)) deny(permission_key);
}

// Separate from the permission checks, which do not look at archived_at; a handler that writes to
// a project has to call this as well.
void require_writable(const ProjectAccess& project) {
  if (project.archived_at) throw HttpError(403, "Project is archived", "An archived project is read-only");
}

}  // namespace mavoli::service
