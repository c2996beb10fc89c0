// Distribution groups: named sets of a project's members that mail is addressed to. Anyone who sees the
// project's directory sees its groups; creating, changing and deleting them and their members takes
// `can_add_people` on the project. A group's members are project memberships, so someone who leaves the
// project leaves its groups with it.

#include <nlohmann/json.hpp>
#include <set>
#include <string>

#include "core/administrator_checks.hpp"
#include "core/request_context.hpp"
#include "core/http_error.hpp"
#include "core/json_reply.hpp"
#include "core/module.hpp"
#include "core/plain_text.hpp"
#include "core/random_values.hpp"
#include "tools/directory_scope.hpp"
#include "tools/identity_json.hpp"

namespace mavoli::service::tools::distribution_groups {
namespace {

using nlohmann::json;

constexpr std::size_t kMaxGroupNameLength = 100;
constexpr std::size_t kMaxGroupDescriptionLength = 500;
constexpr std::size_t kMaxMembersPerRequest = 500;
// The create route, group_project and the page's canManage flag all use this one key, so the
// buttons shown and the changes accepted follow the same permission.
constexpr std::string_view kManage = "can_add_people";

// The cascades do the cleaning up: delete_group removes only the group's row and no code here
// deletes memberships of people who left. SQLite applies them only while foreign key enforcement
// is on for the connection. The UNIQUE pair keeps a person from being in a group twice.
void create_tables(Connection& db) {
  db.exec(R"sql(
CREATE TABLE distribution_groups (
  id TEXT PRIMARY KEY,
  project_id TEXT NOT NULL REFERENCES projects (id) ON DELETE CASCADE,
  name TEXT NOT NULL,
  description TEXT,
  created_by TEXT REFERENCES users (id) ON DELETE SET NULL,
  created_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now'))
);
CREATE INDEX distribution_groups_by_project ON distribution_groups (project_id);

CREATE TABLE distribution_group_members (
  id TEXT PRIMARY KEY,
  group_id TEXT NOT NULL REFERENCES distribution_groups (id) ON DELETE CASCADE,
  project_member_id TEXT NOT NULL REFERENCES project_members (id) ON DELETE CASCADE,
  created_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now')),
  UNIQUE (group_id, project_member_id)
);
CREATE INDEX distribution_group_members_by_member ON distribution_group_members (project_member_id);
)sql");
}

const Migration kMigrations[] = {{1, "distribution_groups", create_tables}};

// The group's name and description from the body; the name is required.
std::pair<std::string, std::optional<std::string>> group_texts(const JsonBody& body) {
  // The first limit is ten times the final one (1000 against 100), so spaces around a name do not
  // count against it before they are trimmed.
  const auto name = trimmed(body.optional_string("name", 10 * kMaxGroupNameLength).value_or(""));
  if (name.empty()) throw HttpError(400, "Group name is required");
  if (name.size() > kMaxGroupNameLength) throw HttpError(400, "Group name must be less than 100 characters");
  auto description = body.optional_string("description", 10 * kMaxGroupDescriptionLength);
  if (description) {
    *description = trimmed(*description);
    if (description->size() > kMaxGroupDescriptionLength)
      throw HttpError(400, "Description must be less than 500 characters");
    // A description of nothing but spaces ends up the same as one left out: no value, stored as
    // NULL and answered as null.
    if (description->empty()) description.reset();
  }
  return {name, description};
}

// The group named in the path, reached through its project: 404 for a group the caller cannot reach (so
// its existence is not told), 403 without the key or on an archived project.
const ProjectAccess& group_project(Request& request, std::string& group_id) {
  // The id is handed back through the parameter because the callers need it for their own
  // statements, while the return value is the project.
  group_id = request.param("groupId");
  const auto project_id = request.db().single_text("SELECT project_id FROM distribution_groups WHERE id = ?1", group_id);
  const auto& context = request.user();
  // An unknown group gives no project id, and a project outside the caller's context gives a null
  // pointer. Both meet in the same 404, before the permission is looked at.
  const auto* project = project_id ? context.project(*project_id) : nullptr;
  if (project == nullptr) throw HttpError(404, "Group not found");
  require_permission(*project, kManage);
  require_writable(*project);
  return *project;
}

// The `id` of each row is the group membership id, which is what remove_members expects back;
// `projectMemberId` is what add_members takes. `organisationUserId` is filled only from the active
// organisation, without the fallback to the first one by name that list_members has, so it is null
// for someone whose active organisation is unset or no longer theirs.
json group_members(Connection& db, const std::string& group_id) {
  auto rows = db.prepare(
      "SELECT gm.id, pm.id AS project_member_id, pm.user_id, u.first_name, u.last_name, u.email, u.avatar_key, "
      "  (SELECT om.id FROM organisation_members om WHERE om.user_id = u.id "
      "     AND om.organisation_id = u.active_organisation_id) AS organisation_user_id "
      "FROM distribution_group_members gm JOIN project_members pm ON pm.id = gm.project_member_id "
      "JOIN users u ON u.id = pm.user_id WHERE gm.group_id = ?1 "
      "ORDER BY lower(u.first_name), lower(u.last_name), u.email");
  rows.bind_all(group_id);
  json out = json::array();
  while (rows.step()) {
    out.push_back({{"id", rows.text("id")},
                   {"projectMemberId", rows.text("project_member_id")},
                   {"organisationUserId", optional_json(rows.optional_text("organisation_user_id"))},
                   {"userId", rows.text("user_id")},
                   {"firstName", optional_json(rows.optional_text("first_name"))},
                   {"lastName", optional_json(rows.optional_text("last_name"))},
                   {"email", rows.text("email")},
                   {"avatarStorageKey", optional_json(rows.optional_text("avatar_key"))},
                   {"avatarUrl", storage_url(rows.optional_text("avatar_key"))}});
  }
  return out;
}

// GET /api/project/{organisationId}/{projectId}/directory/distribution-groups: the groups with their members,
// and the project's people to choose members from (each by its project membership id).
void list_groups(Request& request) {
  const auto& project = request.project();
  auto& db = request.db();
  // The groups, each group's members and the people are separate queries. One read transaction
  // makes them describe the same moment, so a member is not listed in a group while missing from
  // the people because of a change in between.
  Transaction snapshot(db, Transaction::Kind::Deferred);
  auto rows = db.prepare(
      "SELECT id, name, description, created_at FROM distribution_groups WHERE project_id = ?1 "
      "ORDER BY lower(name), id");
  rows.bind_all(project.id);
  json groups = json::array();
  while (rows.step()) {
    // The id is kept because group_members runs a further query for each group while `rows` is
    // still being stepped: 20 groups mean 20 member queries.
    const auto id = rows.text(0);
    groups.push_back({{"id", id},
                      {"name", rows.text(1)},
                      {"description", optional_json(rows.optional_text(2))},
                      {"dateCreated", rows.text(3)},
                      {"members", group_members(db, id)}});
  }
  // LEFT JOIN keeps a project member who belongs to no organisation: the shown membership is then
  // NULL and organisationName is answered as null. An inner join would drop that person from the
  // choices.
  auto people_rows = db.prepare(
      "SELECT pm.id, pm.user_id, u.first_name, u.last_name, u.email, u.job_title, u.avatar_key, o.name AS "
      "  organisation_name "
      "FROM project_members pm JOIN users u ON u.id = pm.user_id "
      "LEFT JOIN organisation_members om ON om.id = " +
      std::string(kShownOrganisationMember) +
      " LEFT JOIN organisations o ON o.id = om.organisation_id "
      "WHERE pm.project_id = ?1 ORDER BY lower(u.first_name), lower(u.last_name), u.email");
  people_rows.bind_all(project.id);
  json people = json::array();
  while (people_rows.step()) {
    people.push_back({{"id", people_rows.text("id")},
                      {"userId", people_rows.text("user_id")},
                      {"firstName", optional_json(people_rows.optional_text("first_name"))},
                      {"lastName", optional_json(people_rows.optional_text("last_name"))},
                      {"email", people_rows.text("email")},
                      {"jobTitle", optional_json(people_rows.optional_text("job_title"))},
                      {"organisationName", optional_json(people_rows.optional_text("organisation_name"))},
                      {"avatarStorageKey", optional_json(people_rows.optional_text("avatar_key"))},
                      {"avatarUrl", storage_url(people_rows.optional_text("avatar_key"))}});
  }
  snapshot.commit();
  // canManage repeats the two conditions group_project enforces, the permission and a project that
  // is not archived, so the page offers changes only where they would be accepted.
  reply_success(request.response(),
                {{"groups", groups},
                 {"people", people},
                 {"canManage", !project.archived_at && project.permissions.has(kManage)}});
}

// POST /api/directory/distribution-groups `{name, description, projectId, organisationId}`
void create_group(Request& request) {
  // The permission is not checked here: the route declares Scope::Project and kManage, and names
  // the body fields that hold the two ids.
  const auto& project = request.project();
  const auto [name, description] = group_texts(request.json());
  const auto id = random_uuid();
  // Nothing requires a group's name to be unique in its project. Two groups may share one, which
  // is why list_groups adds the id to its ordering.
  request.db()
      .prepare("INSERT INTO distribution_groups (id, project_id, name, description, created_by) "
               "VALUES (?1, ?2, ?3, ?4, ?5)")
      .bind_all(id, project.id, name, description, request.user().user.id)
      .run();
  reply_success(request.response(), {{"group", {{"id", id}, {"name", name}, {"description", optional_json(description)}}}},
                201);
}

// PUT /api/directory/distribution-groups/{groupId} `{name, description}`
void update_group(Request& request) {
  std::string group_id;
  // Called for its checks and to fill group_id; the project it returns is not needed.
  group_project(request, group_id);
  // Both texts are replaced together. A body without a description therefore clears the stored
  // one, and a body without a name is refused.
  const auto [name, description] = group_texts(request.json());
  request.db()
      .prepare("UPDATE distribution_groups SET name = ?1, description = ?2 WHERE id = ?3")
      .bind_all(name, description, group_id)
      .run();
  reply_success(request.response(), {{"group", {{"id", group_id}, {"name", name}, {"description", optional_json(description)}}}});
}

// DELETE /api/directory/distribution-groups/{groupId}
void delete_group(Request& request) {
  std::string group_id;
  group_project(request, group_id);
  // The group's member rows go through the cascade on group_id.
  request.db().run("DELETE FROM distribution_groups WHERE id = ?1", group_id);
  reply_success(request.response(), {{"message", "Group deleted"}});
}

// The ids of `field`: a list, or one id on its own.
std::vector<std::string> ids_of(const JsonBody& body, std::string_view field) {
  // `contains` has to come first, since nlohmann's operator[] on a const object is undefined for a
  // missing key. A value that is present but not a string goes on to require_array.
  if (const auto* one = body.json().contains(field) ? &body.json()[std::string(field)] : nullptr; one && one->is_string()) {
    if (one->get<std::string>().empty() || one->get<std::string>().size() > 64)
      throw HttpError(400, "Invalid " + std::string(field));
    return {one->get<std::string>()};
  }
  const auto& list = body.require_array(field);
  // The limit applies to the list as sent, before duplicates are dropped: 501 copies of one id are
  // refused.
  if (list.size() > kMaxMembersPerRequest) throw HttpError(400, "Too many members at once");
  std::vector<std::string> ids;
  std::set<std::string> seen;
  for (const auto& entry : list) {
    if (!entry.is_string() || entry.get<std::string>().empty() || entry.get<std::string>().size() > 64)
      throw HttpError(400, "Invalid " + std::string(field));
    // The set only tells whether an id was seen, while the vector keeps the order of the request:
    // a, b, a becomes a, b. An empty list gives an empty result, which both callers refuse with
    // their own message.
    if (seen.insert(entry.get<std::string>()).second) ids.push_back(entry.get<std::string>());
  }
  return ids;
}

// POST /api/directory/distribution-groups/{groupId}/members `{organisationUserIds}`: each id names a member
// of the group's project, by the project membership id the group page lists (an organisation membership id
// of a project member is taken as well).
void add_members(Request& request) {
  std::string group_id;
  const auto& project = group_project(request, group_id);
  const auto ids = ids_of(request.json(), "organisationUserIds");
  if (ids.empty()) throw HttpError(400, "Please select at least one user");
  auto& db = request.db();
  // Looking up and inserting share one transaction, and every id is resolved before the first
  // insert, so a single unknown id means nobody is added.
  Transaction transaction(db);
  std::vector<std::string> members;
  for (const auto& id : ids) {
    // The id is first tried as a project membership. Only when that finds nothing is it read as an
    // organisation membership, and then turned into the same person's membership of this project.
    // Both queries are tied to the project, so a member of another project ends in the 404.
    auto member = db.single_text("SELECT id FROM project_members WHERE id = ?1 AND project_id = ?2", id, project.id);
    if (!member) {
      member = db.single_text(
          "SELECT pm.id FROM organisation_members om JOIN project_members pm ON pm.user_id = om.user_id "
          "WHERE om.id = ?1 AND pm.project_id = ?2",
          id, project.id);
    }
    if (!member) throw HttpError(404, "Member not found");
    members.push_back(*member);
  }
  std::size_t added = 0;
  for (const auto& member : members) {
    // Two different ids can lead to one person, for instance a project membership id and an
    // organisation membership id, and ids_of cannot see that. The check also finds rows inserted
    // earlier in this loop, so the second is skipped instead of breaking the UNIQUE pair, and
    // `added` counts 1 for the two.
    if (db.exists("SELECT 1 FROM distribution_group_members WHERE group_id = ?1 AND project_member_id = ?2", group_id,
                  member))
      continue;
    db.run("INSERT INTO distribution_group_members (id, group_id, project_member_id) VALUES (?1, ?2, ?3)",
           random_uuid(), group_id, member);
    ++added;
  }
  transaction.commit();
  // `added` may be lower than the number of ids sent, even 0 when all were in the group already;
  // that still counts as success.
  reply_success(request.response(), {{"added", added}, {"members", group_members(db, group_id)}});
}

// DELETE /api/directory/distribution-groups/{groupId}/members `{memberIds}` (the group membership ids).
void remove_members(Request& request) {
  std::string group_id;
  group_project(request, group_id);
  const auto ids = ids_of(request.json(), "memberIds");
  if (ids.empty()) throw HttpError(400, "No member given");
  auto& db = request.db();
  Transaction transaction(db);
  // Every id is checked against this group before anything is deleted. The deletes below go by id
  // alone, so this loop is what keeps a request for one group from removing another group's
  // members.
  for (const auto& id : ids) {
    if (!db.exists("SELECT 1 FROM distribution_group_members WHERE id = ?1 AND group_id = ?2", id, group_id))
      throw HttpError(404, "Member not found");
  }
  for (const auto& id : ids) db.run("DELETE FROM distribution_group_members WHERE id = ?1", id);
  transaction.commit();
  reply_success(request.response(), {{"members", group_members(db, group_id)}});
}

// GET /api/directory/distribution-groups/{groupId}/members: the members as mail addresses them, for those who
// see the directory or write mail on the group's project: [{organisationUserId, user: {id, email, firstName,
// lastName}}], each under the organisation the person is shown under in the project.
void list_members(Request& request) {
  // group_project is not used here because it demands the managing permission and a project that
  // is not archived. Reading members needs neither, so the lookup is repeated without those two
  // checks.
  const auto group_id = request.param("groupId");
  auto& db = request.db();
  const auto project_id = db.single_text("SELECT project_id FROM distribution_groups WHERE id = ?1", group_id);
  const auto* project = project_id ? request.user().project(*project_id) : nullptr;
  if (project == nullptr) throw HttpError(404, "Group not found");
  // Either permission is enough. The route declares none, so this is where it is decided.
  if (!project->permissions.has("can_view_directory") && !project->permissions.has("can_send_mail"))
    throw HttpError(403, "Access denied");
  // Members come in the order they were added, with the id settling equal times, unlike the order
  // by name in group_members. `member` is NULL for a person without any organisation.
  auto rows = db.prepare(
      "SELECT u.id, u.email, u.first_name, u.last_name, " + std::string(kShownOrganisationMember) +
      " AS member FROM distribution_group_members gm JOIN project_members pm ON pm.id = gm.project_member_id "
      "JOIN users u ON u.id = pm.user_id WHERE gm.group_id = ?1 ORDER BY gm.created_at, gm.id");
  rows.bind_all(group_id);
  json members = json::array();
  while (rows.step()) {
    members.push_back({{"organisationUserId", optional_json(rows.optional_text("member"))},
                       {"user",
                        {{"id", rows.text("id")},
                         {"email", rows.text("email")},
                         {"firstName", optional_json(rows.optional_text("first_name"))},
                         {"lastName", optional_json(rows.optional_text("last_name"))}}}});
  }
  reply_success(request.response(), {{"members", members}});
}

// Routes that carry only a groupId declare no scope or permission, because the project is known
// only once the group has been looked up; their handlers make the check. A new route of that kind
// must do so too, through group_project or as list_members does.
void declare_routes(RouteTable& routes) {
  routes.add({.method = "GET", .path = "/api/project/{organisationId}/{projectId}/directory/distribution-groups",
              .scope = Scope::Project, .permission = "can_view_directory", .handler = list_groups});
  routes.add({.method = "POST", .path = "/api/directory/distribution-groups", .scope = Scope::Project,
              .permission = kManage, .writes = true, .organisation_id = IdSource::body("organisationId"),
              .project_id = IdSource::body("projectId"), .handler = create_group});
  routes.add({.method = "PUT", .path = "/api/directory/distribution-groups/{groupId}", .writes = true,
              .handler = update_group});
  routes.add({.method = "DELETE", .path = "/api/directory/distribution-groups/{groupId}", .writes = true,
              .handler = delete_group});
  routes.add({.method = "GET", .path = "/api/directory/distribution-groups/{groupId}/members",
              .handler = list_members});
  routes.add({.method = "POST", .path = "/api/directory/distribution-groups/{groupId}/members", .writes = true,
              .handler = add_members});
  routes.add({.method = "DELETE", .path = "/api/directory/distribution-groups/{groupId}/members", .writes = true,
              .handler = remove_members});
}

// Everything above has internal linkage, so this object is the only way the migrations and routes
// leave the file.
const ModuleRegistration registered{{.name = "distribution_groups",
                                     .migrations = {std::begin(kMigrations), std::end(kMigrations)},
                                     .routes = declare_routes}};

}  // namespace
}  // namespace mavoli::service::tools::distribution_groups
