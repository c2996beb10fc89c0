// The organisation and project permissions pages: the templates with how much each grants, the people with
// the template each holds, and (for a project) every permission with each template's grant of it.

#include <cmath>
#include <map>
#include <set>
#include <vector>

#include "core/http_error.hpp"
#include "core/json_reply.hpp"
#include "core/request_context.hpp"
#include "core/module.hpp"
#include "tools/identity_json.hpp"
#include "tools/permission_authority.hpp"

namespace mavoli::service::tools::permission_pages {
namespace {

using nlohmann::json;

// Templates of the organisation for `scope`; for a project's page also that project's own (organisation-wide
// ones first), otherwise only the organisation-wide ones. In the order they were made.
std::vector<TemplateRecord> templates_of(Connection& db, const std::string& organisation_id,
                                         PermissionScope scope,
                                         const std::optional<std::string>& project_id) {
  // With no project, ?3 is NULL and "project_id = NULL" is never true, which leaves just the
  // organisation-wide templates. "project_id IS NOT NULL" sorts as 0 before 1, putting those
  // first, and rowid keeps the order of creation within each group.
  auto rows = db.prepare(
      "SELECT id FROM permission_templates WHERE organisation_id = ?1 AND scope = ?2 "
      "AND (project_id IS NULL OR project_id = ?3) ORDER BY project_id IS NOT NULL, rowid");
  rows.bind_all(organisation_id, scope_word(scope), project_id);
  std::vector<TemplateRecord> templates;
  while (rows.step()) {
    // Each id is loaded again through find_template, so the column mapping lives in one place. An
    // id that no longer resolves is skipped rather than failing the page.
    if (auto record = find_template(db, rows.text(0))) templates.push_back(std::move(*record));
  }
  return templates;
}

json templates_json(const std::vector<TemplateRecord>& templates, bool seen_from_project) {
  // Starting from an explicit array makes an empty list go out as [] and not as null.
  json list = json::array();
  for (const auto& record : templates) list.push_back(template_json(record, seen_from_project));
  return list;
}

// The catalogue ids each of the templates grants (within the template's scope).
std::map<std::string, std::set<std::string>> grants_of(Connection& db,
                                                       const std::vector<TemplateRecord>& templates) {
  std::map<std::string, std::set<std::string>> grants;
  // The join to permissions drops grants whose id is not in the catalogue for the template's
  // scope. Without it the percentage could pass 100, since catalogue_size counts just that scope.
  auto rows = db.prepare(
      "SELECT g.permission_id FROM permission_template_grants g JOIN permission_templates t ON t.id = "
      "g.template_id "
      "JOIN permissions p ON p.id = g.permission_id AND p.scope = t.scope WHERE g.template_id = ?1");
  for (const auto& record : templates) {
    // Indexing creates the entry even when the template grants nothing, so callers can use at()
    // for every template they passed in without it throwing.
    auto& granted = grants[record.id];
    // One prepared statement serves all templates, and it must be reset before new values can be
    // bound.
    rows.reset();
    rows.bind_all(record.id);
    while (rows.step()) granted.insert(rows.text(0));
  }
  return grants;
}

// The number of permissions that exist for the scope, which is the denominator of the percentages.
std::int64_t catalogue_size(Connection& db, PermissionScope scope) {
  auto count = db.prepare("SELECT count(*) FROM permissions WHERE scope = ?1");
  count.bind_all(scope_word(scope));
  count.step();
  return count.integer(0);
}

// Template id -> the whole percentage of its scope's catalogue it grants.
void add_percentages(json& percentages, Connection& db, const std::vector<TemplateRecord>& templates) {
  const auto grants = grants_of(db, templates);
  for (const auto& record : templates) {
    const auto total = catalogue_size(db, record.scope);
    const auto granted = static_cast<double>(grants.at(record.id).size());
    // An empty catalogue gives 0 instead of a division by zero. Otherwise halves round up: 5 of 8
    // is 62.5 and shows as 63. Rounding also means 299 of 300 shows as 100, so 100 does not prove
    // that a template grants everything.
    percentages[record.id] = total == 0 ? 0 : static_cast<int>(std::lround(granted * 100.0 / total));
  }
}

// A person as the assignment list shows them. `name` is "First Last" when there is one.
json person_json(Statement& row) {
  // Columns are read by position, so both queries that feed this must select id, first name, last
  // name, email, avatar key, template id, template name and organisation name in that order. A
  // missing first name with last name "Diaz" gives "Diaz" without a leading space; with neither,
  // the name is null.
  std::string name = row.optional_text(1).value_or("");
  if (const auto last = row.optional_text(2)) name += (name.empty() ? "" : " ") + *last;
  return {{"id", row.text(0)},
          {"name", name.empty() ? json(nullptr) : json(name)},
          {"email", row.text(3)},
          {"avatarStorageKey", optional_json(row.optional_text(4))},
          {"avatarUrl", storage_url(row.optional_text(4))},
          {"currentTemplateId", optional_json(row.optional_text(5))},
          {"currentTemplateName", optional_json(row.optional_text(6))},
          {"organisationName", optional_json(row.optional_text(7))}};
}

// Builds the organisation's page from several queries, run in one deferred transaction so that
// templates, percentages and people all describe the same state of the database.
void organisation_page(Request& request) {
  auto& exchange = request.exchange;
  const auto& organisation = request.organisation();
  const auto& organisation_id = organisation.id;
  require_view_authority(organisation.permissions);
  auto& db = exchange.db();
  Transaction snapshot(db, Transaction::Kind::Deferred);
  const auto templates = templates_of(db, organisation_id, PermissionScope::Organisation, std::nullopt);
  const auto project_templates = templates_of(db, organisation_id, PermissionScope::Project, std::nullopt);

  // Both template lists fill this one object, keyed by template id; each percentage is still
  // measured against the catalogue of its own template's scope.
  json percentages = json::object();
  add_percentages(percentages, db, templates);
  add_percentages(percentages, db, project_templates);

  // An assignment counts only when it names one of the organisation's own organisation templates.
  auto rows = db.prepare(
      "SELECT u.id, u.first_name, u.last_name, u.email, u.avatar_key, t.id, t.name, o.name "
      "FROM organisation_members m JOIN users u ON u.id = m.user_id JOIN organisations o ON o.id = "
      "m.organisation_id "
      "LEFT JOIN permission_templates t ON t.id = m.permission_template_id AND t.organisation_id = "
      "m.organisation_id "
      "  AND t.scope = 'organisation' "
      "WHERE m.organisation_id = ?1 ORDER BY u.last_name, u.first_name, u.email");
  rows.bind_all(organisation_id);
  // The template conditions sit in the LEFT JOIN and not in the WHERE, so a member with no
  // assignment, or one that does not count, is still listed, with null template fields.
  json users = json::array();
  while (rows.step()) users.push_back(person_json(rows));
  snapshot.commit();

  reply_success(exchange.response, {{"templates", templates_json(templates, false)},
                                    {"projectTemplates", templates_json(project_templates, false)},
                                    {"users", users},
                                    {"templatePercentages", percentages},
                                    {"canManage", organisation.permissions.has("can_manage_permissions")}});
}

// Builds the project's page in the same single-snapshot way, adding a grid of permissions against
// templates.
void project_page(Request& request) {
  auto& exchange = request.exchange;
  const auto& project = request.project();
  require_view_authority(project.permissions);
  auto& db = exchange.db();
  Transaction snapshot(db, Transaction::Kind::Deferred);
  const auto templates = templates_of(db, project.organisation_id, PermissionScope::Project, project.id);
  // Loaded once for all templates, so filling the grid below needs no further query per cell.
  const auto grants = grants_of(db, templates);

  json rows = json::array();
  auto catalogue =
      db.prepare("SELECT id, name, category FROM permissions WHERE scope = 'project' ORDER BY rowid");
  while (catalogue.step()) {
    const auto permission = catalogue.text(0);
    // One cell per template, in the order of the "templates" list, whether granted or not. With 3
    // permissions and 2 templates, the page gets three rows of two cells each.
    json held = json::array();
    for (const auto& record : templates) {
      held.push_back({{"templateId", record.id},
                      {"templateName", record.name},
                      {"value", grants.at(record.id).contains(permission)}});
    }
    rows.push_back({{"id", permission},
                    {"name", catalogue.text(1)},
                    {"category", catalogue.text(2)},
                    {"templates", held}});
  }

  // People are grouped under their own organisation: the active one when they still belong to it, else the
  // first they belong to.
  auto members = db.prepare(
      "SELECT u.id, u.first_name, u.last_name, u.email, u.avatar_key, t.id, t.name, "
      "  COALESCE((SELECT o.name FROM organisation_members om JOIN organisations o"
      "              ON o.id = om.organisation_id"
      "            WHERE om.user_id = u.id AND om.organisation_id = u.active_organisation_id),"
      "           (SELECT o.name FROM organisation_members om JOIN organisations o"
      "              ON o.id = om.organisation_id"
      "            WHERE om.user_id = u.id ORDER BY o.name LIMIT 1)) "
      "FROM project_members m JOIN users u ON u.id = m.user_id "
      "LEFT JOIN permission_templates t ON t.id = m.permission_template_id AND t.organisation_id = ?2 "
      "  AND t.scope = 'project' AND (t.project_id IS NULL OR t.project_id = m.project_id) "
      "WHERE m.project_id = ?1 ORDER BY u.last_name, u.first_name, u.email");
  // The project is ?1 and the organisation ?2, although ?2 comes first in the SQL text; swapping
  // the arguments would match the wrong rows. Someone who belongs to no organisation gets a null
  // organisationName.
  members.bind_all(project.id, project.organisation_id);
  json users = json::array();
  while (members.step()) users.push_back(person_json(members));
  snapshot.commit();

  // An archived project can still be viewed, but canManage turns false, in step with
  // require_manage_authority, which also demands a writable project. Passing true to
  // templates_json marks the organisation-wide templates as base templates here.
  reply_success(exchange.response,
                {{"templates", templates_json(templates, true)},
                 {"rows", rows},
                 {"projectUsers", users},
                 {"canManage", project.permissions.has("can_manage_permissions") && !project.archived_at}});
}

}  // namespace

namespace {

// Both routes only read, so neither sets .writes, and the ids they need stand in the path rather
// than in a body.
void declare_routes(RouteTable& routes) {
  // Either permissions key opens the pages, so the handlers check it (require_view_authority).
  routes.add({.method = "GET", .path = "/api/organisation/{organisationId}/permissions", .scope = Scope::Organisation,
              .handler = organisation_page});
  routes.add({.method = "GET", .path = "/api/project/{organisationId}/{projectId}/permissions",
              .scope = Scope::Project, .handler = project_page});
}

const ModuleRegistration registered{{.name = "permission_pages", .routes = declare_routes}};

}  // namespace

}  // namespace mavoli::service::tools::permission_pages
