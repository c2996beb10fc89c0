// The directory: who belongs to an organisation, who takes part in a project (with their organisation,
// permission template and induction state), the organisations a project's people come from, and removal
// from either. Removal never takes away an organisation's or a project's last administrator.

#include <map>
#include <nlohmann/json.hpp>
#include <string>

#include "core/file_store.hpp"
#include "core/http_error.hpp"
#include "core/json_reply.hpp"
#include "core/module.hpp"
#include "core/stored_file_response.hpp"
#include "tools/directory_scope.hpp"
#include "tools/identity_json.hpp"

namespace mavoli::service::tools::directory {
namespace {

using nlohmann::json;

// A project member's induction on that project. The induction tool writes the states; the directory reads
// them ("inducted", "pre_approved", "awaiting_approval", "awaiting_induction", "test_failed", "rejected",
// "invalidated", "deactivated"). A member without a row has not started one.
void create_inductions_table(Connection& db) {
  // The primary key allows one row per person and project. The cascades follow the deletion of a
  // project or a user, not of a project membership, so remove_from_project deletes the row itself.
  // The default for updated_at applies on insert only; an update has to set the column.
  db.exec(R"sql(
CREATE TABLE project_inductions (
  project_id TEXT NOT NULL REFERENCES projects (id) ON DELETE CASCADE,
  user_id TEXT NOT NULL REFERENCES users (id) ON DELETE CASCADE,
  status TEXT NOT NULL CHECK (status IN ('inducted', 'pre_approved', 'awaiting_approval', 'awaiting_induction',
                                         'test_failed', 'rejected', 'invalidated', 'deactivated')),
  updated_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now')),
  PRIMARY KEY (project_id, user_id)
);
)sql");
}

// The CREATE TABLE has no IF NOT EXISTS, so running this step twice on one database would fail.
const Migration kMigrations[] = {{1, "project_inductions", create_inductions_table}};

// Stands in for the name only; permissionTemplateId stays null, and that is how a caller can tell
// a missing template from one that happens to have this name.
constexpr std::string_view kNoTemplate = "No template";

// Turns the current row into one directory entry. Columns are read by name, so the queries of
// organisation_directory and project_people must both supply these aliases; renaming one means
// changing all three places. "id" is the membership's id, the value the removal routes look up,
// while "userId" is the person.
json person_json(Statement& row) {
  return {{"id", row.text("id")},
          {"userId", row.text("user_id")},
          {"organisationUserId", optional_json(row.optional_text("organisation_user_id"))},
          {"firstName", optional_json(row.optional_text("first_name"))},
          {"lastName", optional_json(row.optional_text("last_name"))},
          {"email", row.text("email")},
          {"avatarStorageKey", optional_json(row.optional_text("avatar_key"))},
          {"avatarUrl", storage_url(row.optional_text("avatar_key"))},
          {"jobTitle", optional_json(row.optional_text("job_title"))},
          {"phoneNumber", optional_json(row.optional_text("phone_number"))},
          {"dateOfBirth", optional_json(row.optional_text("date_of_birth"))},
          {"organisationId", optional_json(row.optional_text("organisation_id"))},
          {"organisationName", optional_json(row.optional_text("organisation_name"))},
          {"organisationLogoUrl", storage_url(row.optional_text("organisation_logo"))},
          {"discipline", optional_json(row.optional_text("discipline"))},
          {"permissionTemplateId", optional_json(row.optional_text("template_id"))},
          {"permissionTemplateName", row.optional_text("template_name").value_or(std::string(kNoTemplate))},
          {"isAdmin", row.integer("is_admin") != 0},
          {"dateCreated", row.text("date_created")}};
}

// Lists the members in one query. The template is joined with a LEFT JOIN whose conditions sit in
// the ON clause, so a member whose template does not qualify still appears, with a null template
// id and "No template". Moving those conditions to WHERE would drop such members.
void organisation_directory(Request& request) {
  const auto& organisation = request.organisation();
  auto& db = request.db();
  // A template counts only when it is one of the organisation's own organisation templates.
  auto rows = db.prepare(
      "SELECT m.id, u.id AS user_id, m.id AS organisation_user_id, u.first_name, u.last_name, u.email, "
      "  u.avatar_key, u.job_title, u.phone_number, u.date_of_birth, o.id AS organisation_id, "
      "  o.name AS organisation_name, o.logo_key AS organisation_logo, o.discipline, t.id AS template_id, "
      "  t.name AS template_name, m.is_admin, m.created_at AS date_created "
      "FROM organisation_members m JOIN users u ON u.id = m.user_id "
      "JOIN organisations o ON o.id = m.organisation_id "
      "LEFT JOIN permission_templates t ON t.id = m.permission_template_id "
      "  AND t.organisation_id = m.organisation_id AND t.scope = 'organisation' "
      "WHERE m.organisation_id = ?1 ORDER BY lower(u.first_name), lower(u.last_name), u.email");
  rows.bind_all(organisation.id);
  json people = json::array();
  while (rows.step()) people.push_back(person_json(rows));
  // The two flags only tell the client what to offer; removal is guarded by the permission on its
  // own route.
  reply_success(request.response(),
                {{"directory", people},
                 {"organisationName", organisation.name},
                 {"canAddPeople", organisation.permissions.has("can_add_people")},
                 {"canRemovePeople", organisation.permissions.has("can_remove_people")}});
}

// The project's members with the organisation each is shown under, read into `people`.
json project_people(Connection& db, const ProjectAccess& project) {
  // The LEFT JOINs keep a member who has no shown organisation, template or induction. ?2 is the
  // organisation that owns the project, so a template must be that organisation's even when the
  // member is shown under another; it may be general (null project_id) or made for this project.
  // kShownOrganisationMember is spliced in as SQL text and is parsed among this query's aliases,
  // so check it before renaming one.
  auto rows = db.prepare(
      "SELECT m.id, u.id AS user_id, om.id AS organisation_user_id, u.first_name, u.last_name, u.email, "
      "  u.avatar_key, u.job_title, u.phone_number, u.date_of_birth, o.id AS organisation_id, "
      "  o.name AS organisation_name, o.logo_key AS organisation_logo, o.discipline, t.id AS template_id, "
      "  t.name AS template_name, m.is_admin, m.created_at AS date_created, i.status AS induction_status "
      "FROM project_members m JOIN users u ON u.id = m.user_id "
      "LEFT JOIN organisation_members om ON om.id = " +
      std::string(kShownOrganisationMember) +
      " LEFT JOIN organisations o ON o.id = om.organisation_id "
      "LEFT JOIN permission_templates t ON t.id = m.permission_template_id AND t.organisation_id = ?2 "
      "  AND t.scope = 'project' AND (t.project_id IS NULL OR t.project_id = m.project_id) "
      "LEFT JOIN project_inductions i ON i.project_id = m.project_id AND i.user_id = m.user_id "
      "WHERE m.project_id = ?1 ORDER BY lower(u.first_name), lower(u.last_name), u.email");
  rows.bind_all(project.id, project.organisation_id);
  json people = json::array();
  while (rows.step()) {
    auto person = person_json(rows);
    // Added here rather than in person_json because the organisation query selects no induction
    // column. Null means the member has no induction row.
    person["inductionStatus"] = optional_json(rows.optional_text("induction_status"));
    people.push_back(std::move(person));
  }
  return people;
}

// Reads people, organisations and templates inside one deferred transaction, so that all the lists
// describe the same state of the database even if another request writes in between.
void project_directory(Request& request) {
  const auto& project = request.project();
  auto& db = request.db();
  Transaction snapshot(db, Transaction::Kind::Deferred);
  auto people = project_people(db, project);
  // An archived project turns both flags off whatever permissions the caller holds.
  const bool writable = !project.archived_at;
  const bool can_add = writable && project.permissions.has("can_add_people");
  // What the create-account dialog offers: the organisations taking part and the project's templates.
  json organisations = json::array();
  json templates = json::array();
  // Without the right to add people the two lists are not queried and are answered as empty
  // arrays.
  if (can_add) {
    // This is the function taking a connection and a project, not the request handler of the same
    // name below.
    for (const auto& organisation : project_organisations(db, project))
      organisations.push_back({{"id", organisation.id}, {"name", organisation.name}});
    templates = project_template_choices(db, project);
  }
  snapshot.commit();
  reply_success(request.response(),
                {{"directory", std::move(people)},
                 {"projectName", project.name},
                 {"canAddPeople", can_add},
                 {"canRemovePeople", writable && project.permissions.has("can_remove_people")},
                 {"organisations", std::move(organisations)},
                 {"projectPermissionTemplates", std::move(templates)}});
}

// The organisations the project's people are shown under, the project's own organisation first, each with
// its members for the organisation card.
void project_organisations(Request& request) {
  // Groups the people by shown organisation in one pass, then builds a card for each id in order.
  // With the project owned by A and people under B, A, B and C, order becomes A, B, C and B's card
  // counts two members.
  const auto& project = request.project();
  auto& db = request.db();
  Transaction snapshot(db, Transaction::Kind::Deferred);
  const auto people = project_people(db, project);
  // Seeded with the owner, which therefore comes first even when nobody is shown under it. The
  // others follow in the order their first member appears in the name-sorted list; the map alone
  // would sort them by id.
  std::vector<std::string> order{project.organisation_id};
  std::map<std::string, json> members;
  std::map<std::string, std::string> joined;  // the earliest member's joining date
  for (const auto& person : people) {
    // People shown under no organisation belong on no card and are left out here, though
    // project_directory still lists them.
    if (!person["organisationId"].is_string()) continue;
    const auto id = person["organisationId"].get<std::string>();
    // Has to come before the next statement, because members[id] creates the entry and contains
    // would then be true for each new organisation.
    if (!members.contains(id) && id != project.organisation_id) order.push_back(id);
    members[id].push_back({{"id", person["id"]},
                           {"userId", person["userId"]},
                           {"firstName", person["firstName"]},
                           {"lastName", person["lastName"]},
                           {"email", person["email"]},
                           {"jobTitle", person["jobTitle"]},
                           {"avatarStorageKey", person["avatarStorageKey"]},
                           {"avatarUrl", person["avatarUrl"]}});
    // This is the date the person joined the project, not the organisation. The dates are compared
    // as text, which gives the order in time as long as they share one ISO format.
    const auto date = person["dateCreated"].get<std::string>();
    if (!joined.contains(id) || date < joined[id]) joined[id] = date;
  }
  json organisations = json::array();
  for (const auto& id : order) {
    const auto record = organisation_record(db, id);
    // An organisation without a record gets no card, and this holds for the owner as well.
    if (!record) continue;
    // Only the owner can be in order without members; it then gets an empty array, a count of 0
    // and a null date.
    auto list = members.contains(id) ? members[id] : json::array();
    organisations.push_back({{"organisationId", id},
                             {"name", (*record)["name"]},
                             {"logoUrl", (*record)["logoUrl"]},
                             {"description", (*record)["description"]},
                             {"discipline", (*record)["discipline"]},
                             {"accountingLink", nullptr},
                             {"memberCount", list.size()},
                             {"dateCreated", joined.contains(id) ? json(joined[id]) : json(nullptr)},
                             {"members", list}});
  }
  snapshot.commit();
  reply_success(request.response(), {{"organisations", organisations}, {"projectName", project.name}});
}

// The look-up, the administrator count and the deletion share one transaction, so the decision and
// the removal are committed together. Throwing on a refusal leaves before the commit.
void remove_from_organisation(Request& request) {
  const auto& organisation = request.organisation();
  auto& db = request.db();
  Transaction transaction(db);
  const auto is_admin = db.single_integer(
      "SELECT is_admin FROM organisation_members WHERE id = ?1 AND organisation_id = ?2", request.param("id"),
      organisation.id);
  // The look-up also asks for the organisation, so the id of a membership elsewhere is answered as
  // not found. A value of 0 is a found member who is no administrator, hence the test for presence
  // before the test of the value.
  if (!is_admin) throw HttpError(404, "Member not found");
  // Ordinary members skip the count. The count includes the person being removed: with two
  // administrators one may go, with one the request ends in 409.
  if (*is_admin != 0 &&
      db.single_integer("SELECT count(*) FROM organisation_members WHERE organisation_id = ?1 AND is_admin = 1",
                        organisation.id)
              .value_or(0) <= 1) {
    throw HttpError(409, "Cannot remove the organisation's only administrator");
  }
  db.run("DELETE FROM organisation_members WHERE id = ?1 AND organisation_id = ?2", request.param("id"),
         organisation.id);
  transaction.commit();
  reply_success(request.response(), {{"message", "User removed from organisation"}});
}

void remove_from_project(Request& request) {
  const auto& project = request.project();
  auto& db = request.db();
  Transaction transaction(db);
  // The user id is fetched along with the flag because inductions are keyed by project and user,
  // and it could not be read from this row once the membership is deleted.
  const auto member = db.row(
      "SELECT user_id, is_admin FROM project_members WHERE id = ?1 AND project_id = ?2",
      [](Statement& row) { return std::pair{row.text(0), row.integer(1) != 0}; }, request.param("id"),
      project.id);
  if (!member) throw HttpError(404, "Member not found");
  if (member->second &&
      db.single_integer("SELECT count(*) FROM project_members WHERE project_id = ?1 AND is_admin = 1",
                        project.id)
              .value_or(0) <= 1) {
    throw HttpError(409, "Cannot remove the project's only administrator");
  }
  // The id alone is enough here, since the look-up above has already tied this membership to the
  // project.
  db.run("DELETE FROM project_members WHERE id = ?1", request.param("id"));
  // Without this the old state would come back if the person were added again, because
  // project_people joins inductions by project and user.
  db.run("DELETE FROM project_inductions WHERE project_id = ?1 AND user_id = ?2", project.id, member->first);
  transaction.commit();
  reply_success(request.response(), {{"message", "User removed from project"}});
}

// A person's current picture, as the directory's rows and cards show it: any signed-in user may see it (as
// through the object store); a key that is nobody's current picture is not found.
void read_avatar(Request& request) {
  const auto key = request.param("key");
  // The key's form is checked first, so a malformed key reaches neither the database nor the
  // object store.
  if (!FileStore::is_valid_key(key) || !request.db().exists("SELECT 1 FROM users WHERE avatar_key = ?1", key))
    throw HttpError(404, "Not found");
  // A user row can name a picture whose file is not in the store; that gets the same 404 as an
  // unknown key.
  const auto path = request.exchange.state.objects.find(key);
  if (!path) throw HttpError(404, "Not found");
  send_stored_file(request.response(), *path);
}

// The handlers do not test can_view_directory or can_remove_people before acting, so the scope and
// permission declared on each route carry that rule. A new route to one of them needs the same
// declaration.
void declare_routes(RouteTable& routes) {
  routes.add({.method = "GET", .path = "/api/settings/account/profile/avatar/{key...}", .handler = read_avatar});
  routes.add({.method = "GET", .path = "/api/organisation/{organisationId}/directory",
              .scope = Scope::Organisation, .permission = "can_view_directory", .handler = organisation_directory});
  routes.add({.method = "GET", .path = "/api/project/{organisationId}/{projectId}/directory/people",
              .scope = Scope::Project, .permission = "can_view_directory", .handler = project_directory});
  routes.add({.method = "GET", .path = "/api/project/{organisationId}/{projectId}/directory/organisations",
              .scope = Scope::Project, .permission = "can_view_directory", .handler = project_organisations});
  routes.add({.method = "DELETE", .path = "/api/directory/organisations/{organisationId}/users/{id}",
              .scope = Scope::Organisation, .permission = "can_remove_people", .writes = true,
              .handler = remove_from_organisation});
  routes.add({.method = "DELETE", .path = "/api/directory/{projectId}/users/{id}", .scope = Scope::Project,
              .permission = "can_remove_people", .writes = true, .handler = remove_from_project});
}

// Takes the whole kMigrations array, so a step added there needs no change here. The array stands
// above this object in the same file and is therefore initialised before it is copied.
const ModuleRegistration registered{{.name = "directory",
                                     .migrations = {std::begin(kMigrations), std::end(kMigrations)},
                                     .routes = declare_routes}};

}  // namespace

}  // namespace mavoli::service::tools::directory
