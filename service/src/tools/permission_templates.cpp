// Permission templates: the catalogue the template editor offers, what a template grants, and creating,
// changing, renaming and deleting templates.

#include <algorithm>
#include <array>
#include <set>

#include "core/http_error.hpp"
#include "core/json_reply.hpp"
#include "core/plain_text.hpp"
#include "core/random_values.hpp"
#include "core/request_context.hpp"
#include "core/module.hpp"
#include "tools/permission_authority.hpp"

namespace mavoli::service::tools::permission_templates {
namespace {

using nlohmann::json;

// Serves the permission catalogue and lets callers create, change, rename and delete templates
// over HTTP. The checked_* helpers turn a JSON body into clean values or throw an HttpError, and
// the handlers write those values with SQL. Handlers that alter an existing template load it
// through changeable_template, which also settles whether the caller may touch it. Where grants
// change or a template goes, the work runs in one transaction, so a refusal thrown before commit
// keeps none of it. No state is held between requests beyond the database.
constexpr std::size_t kMaxNameLength = 100;
constexpr std::size_t kMaxDescriptionLength = 2000;
constexpr std::string_view kDefaultIcon = "Users";
constexpr std::array<std::string_view, 17> kIcons = {
    "Shield",  "Users",    "Crown",          "Star", "Lock",      "UserCheck",
    "UserCog", "UserPlus", "Settings",       "Key",  "FileCheck", "Briefcase",
    "Hammer",  "HardHat",  "ClipboardCheck", "Eye",  "Pencil"};


// Trims before measuring, so blanks around a name don't count towards the limit and a name of
// blanks alone is refused as missing. The larger limit passed to require_string leaves room for
// that padding. Create, update and rename all take their name from here, so the ban on owner names
// holds for each of them.
std::string checked_name(const JsonBody& body) {
  const auto name = trimmed(body.require_string("name", 1000));
  if (name.empty()) throw HttpError(400, "Template name is required");
  if (name.size() > kMaxNameLength) throw HttpError(400, "Template name must be at most 100 characters");
  if (is_owner_name(name))
    throw HttpError(400,
                    "Template names containing \"owner\" are kept for the organisation's owner template");
  return name;
}

// Gives nullopt both for an absent description and for one that is blank after trimming: "   "
// becomes no description, not an empty one. A caller who must tell absent from blank has to look
// at the body itself, as update_template does.
std::optional<std::string> checked_description(const JsonBody& body) {
  const auto description = body.optional_string("description", kMaxDescriptionLength);
  if (!description) return std::nullopt;
  auto text = trimmed(*description);
  return text.empty() ? std::nullopt : std::optional<std::string>(std::move(text));
}

// The match is exact and case-sensitive, so "users" is refused while "Users" passes. An absent
// icon comes back as nullopt and the caller picks the fallback: kDefaultIcon on creation, the
// current icon on update.
std::optional<std::string> checked_icon(const JsonBody& body) {
  const auto icon = body.optional_string("icon", 64);
  if (icon && std::find(kIcons.begin(), kIcons.end(), *icon) == kIcons.end())
    throw HttpError(400, "Unknown template icon");
  return icon;
}

// The catalogue ids granted by a `permissions` list of {id, value}: those with value true. Every id must be
// a permission of the template's scope.
std::set<std::string> checked_grants(Connection& db, const JsonBody& body, PermissionScope scope) {
  // Entries with value false are validated like the others but add nothing to the result. The set
  // folds repeats, so replace_grants inserts one row per id. If an id appears once with true and
  // once with false, it is granted whichever comes first.
  const auto& list = body.require_array("permissions");
  auto known = db.prepare("SELECT 1 FROM permissions WHERE id = ?1 AND scope = ?2");
  std::set<std::string> granted;
  for (const auto& entry : list) {
    // The contains test must come before the lookup, because operator[] on a const json object
    // must not be used with a missing key.
    if (!entry.is_object() || !entry.contains("id") || !entry["id"].is_string())
      throw HttpError(400, "Each permission needs an id");
    // An entry without a value counts as granted: {"id": "x"} means the same as {"id": "x",
    // "value": true}. An explicit null is not replaced by the default and fails the boolean check
    // below.
    const auto value = entry.value("value", json(true));
    if (!value.is_boolean()) throw HttpError(400, "A permission's value must be true or false");
    const auto id = entry["id"].get<std::string>();
    // One prepared statement serves the whole list, so it has to be reset before it is bound for
    // the next id.
    known.reset();
    known.bind_all(id, scope_word(scope));
    if (!known.step())
      throw HttpError(400, "Unknown " + std::string(scope_word(scope)) + " permission: " + id);
    if (value.get<bool>()) granted.insert(id);
  }
  return granted;
}

// Writes the set as the template's complete grants: the old rows go first, then one row is
// inserted per id, and an empty set leaves the template granting nothing. Call it inside a
// transaction, as both callers do, or a failure between the two steps would leave the template
// with its grants lost.
void replace_grants(Connection& db, const std::string& template_id, const std::set<std::string>& granted) {
  db.prepare("DELETE FROM permission_template_grants WHERE template_id = ?1").bind_all(template_id).run();
  auto insert =
      db.prepare("INSERT INTO permission_template_grants (template_id, permission_id) VALUES (?1, ?2)");
  for (const auto& id : granted) {
    insert.reset();
    insert.bind_all(template_id, id).run();
  }
}

// The template named by the path, which the caller must be allowed to change; the owner template never is.
TemplateRecord changeable_template(Request& request, const RequestContext& context) {
  // The record has to be loaded first, since the place whose authority is checked comes from the
  // template and not from the request.
  const auto record = find_template(request.db(), request.param("templateId"));
  if (!record) throw HttpError(404, "Template not found");
  require_manage_authority(context, place_of(*record));
  if (record->is_owner()) throw HttpError(403, "The owner template cannot be changed");
  return *record;
}

// Organisation templates decide who may manage permissions, so a change to one must leave someone who can.
void check_organisation_keeps_a_manager(Connection& db, const TemplateRecord& record) {
  // Call this after the change is written and before commit: it reads the database, so it judges
  // the new state, and a refusal then stops the change from being committed. Project templates
  // pass without a check.
  if (record.scope == PermissionScope::Organisation)
    require_permission_manager_remains(db, record.organisation_id);
}

void catalogue(Request& request, PermissionScope scope) {
  auto& exchange = request.exchange;
  // Ordered by rowid, as in template_permissions, so the catalogue and a template's list show
  // permissions in the same sequence.
  auto rows =
      exchange.db().prepare("SELECT id, name, category FROM permissions WHERE scope = ?1 ORDER BY rowid");
  rows.bind_all(scope_word(scope));
  json permissions = json::array();
  while (rows.step()) {
    permissions.push_back({{"id", rows.text(0)}, {"name", rows.text(1)}, {"category", rows.text(2)}});
  }
  reply_success(exchange.response, {{"permissions", permissions}});
}

void template_permissions(Request& request) {
  auto& exchange = request.exchange;
  const auto& context = request.user();
  auto& db = exchange.db();
  const auto record = find_template(db, request.param("templateId"));
  if (!record) throw HttpError(404, "Template not found");
  if (!may_read_template(context, *record)) throw HttpError(403, "Access denied");
  // The template id is tested in the join condition and not in WHERE, so permissions the template
  // lacks stay in the list. For those g.permission_id is NULL, the third column is 0 and value
  // comes out false.
  auto rows = db.prepare(
      "SELECT p.id, p.name, g.permission_id IS NOT NULL FROM permissions p "
      "LEFT JOIN permission_template_grants g ON g.permission_id = p.id AND g.template_id = ?1 "
      "WHERE p.scope = ?2 ORDER BY p.rowid");
  rows.bind_all(record->id, scope_word(record->scope));
  json granted = json::array();
  while (rows.step()) {
    granted.push_back(
        {{"permissionId", rows.text(0)}, {"name", rows.text(1)}, {"value", rows.integer(2) != 0}});
  }
  reply_success(exchange.response, {{"templatePermissions", granted}});
}

void create_template(Request& request, PermissionScope scope) {
  auto& exchange = request.exchange;
  const auto& context = request.user();
  const auto body = exchange.json();
  // The address decides the scope; a scope in the body is optional and merely has to agree with
  // it.
  if (const auto stated = body.optional_string("scope", 32); stated && *stated != scope_word(scope))
    throw HttpError(400, "The template's scope does not match the address");
  const auto organisation_id = body.require_string("organisationId", 64);
  const auto project_id = body.optional_string("projectId", 64);
  if (scope == PermissionScope::Organisation && project_id)
    throw HttpError(400, "An organisation template belongs to no project");
  const auto name = checked_name(body);
  const auto description = checked_description(body);
  const auto icon = checked_icon(body).value_or(std::string(kDefaultIcon));
  // The route asks for a signed-in user and no more, so authority over the organisation and
  // project named in the body has to be checked here, before anything is written.
  require_manage_authority(context, {organisation_id, project_id});

  auto& db = exchange.db();
  Transaction transaction(db);
  const auto granted = checked_grants(db, body, scope);
  const auto template_id = random_uuid();
  db.prepare(
        "INSERT INTO permission_templates (id, organisation_id, project_id, scope, name, description, icon) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)")
      .bind_all(template_id, organisation_id, project_id, scope_word(scope), name, description, icon)
      .run();
  replace_grants(db, template_id, granted);
  transaction.commit();
  reply_success(exchange.response, {{"templateId", template_id}}, 201);
}

void update_template(Request& request) {
  auto& exchange = request.exchange;
  const auto& context = request.user();
  auto& db = exchange.db();
  Transaction transaction(db);
  const auto record = changeable_template(request, context);
  const auto body = exchange.json();
  const auto name = checked_name(body);
  const auto granted = checked_grants(db, body, record.scope);
  // A body without the description key keeps the stored text, while a blank description clears it.
  // Testing for the key is needed because checked_description returns nullopt in both cases.
  const auto description =
      body.json().contains("description") ? checked_description(body) : record.description;
  const auto icon = checked_icon(body).value_or(record.icon);
  db.prepare("UPDATE permission_templates SET name = ?1, description = ?2, icon = ?3 WHERE id = ?4")
      .bind_all(name, description, icon, record.id)
      .run();
  // The list sent is the whole new set, not a difference: if the template grants a and b and the
  // body lists a alone, b is withdrawn.
  replace_grants(db, record.id, granted);
  check_organisation_keeps_a_manager(db, record);
  transaction.commit();
  reply_success(exchange.response, {{"templateId", record.id}});
}

void rename_template(Request& request) {
  auto& exchange = request.exchange;
  const auto& context = request.user();
  auto& db = exchange.db();
  // A rename leaves the grants alone, so it needs neither the check for a remaining manager nor a
  // transaction around its single UPDATE.
  const auto record = changeable_template(request, context);
  const auto name = checked_name(exchange.json());
  db.prepare("UPDATE permission_templates SET name = ?1 WHERE id = ?2").bind_all(name, record.id).run();
  reply_success(exchange.response, {{"templateId", record.id}, {"name", name}});
}

// Whoever held the template is left without one (in that organisation or project) until given another.
void delete_template(Request& request) {
  auto& exchange = request.exchange;
  const auto& context = request.user();
  auto& db = exchange.db();
  Transaction transaction(db);
  const auto record = changeable_template(request, context);
  db.prepare("DELETE FROM permission_templates WHERE id = ?1").bind_all(record.id).run();
  // Uses the copy loaded before the DELETE, since the scope and organisation can no longer be read
  // from the table.
  check_organisation_keeps_a_manager(db, record);
  transaction.commit();
  reply_success(exchange.response);
}

}  // namespace

namespace {

void declare_routes(RouteTable& routes) {
  // A template's place (organisation, project) is read from the template itself, so these routes are the
  // user's and the handlers check authority where the template lives.
  for (const auto scope : {PermissionScope::Organisation, PermissionScope::Project}) {
    // The scope's word forms the path here and is also what the queries compare with the scope
    // column. The handlers capture scope by value because they run long after this loop variable
    // is gone.
    const auto word = std::string(scope_word(scope));
    routes.add({.method = "GET", .path = "/api/permissions/" + word, .scope = Scope::User,
                .handler = [scope](Request& request) { catalogue(request, scope); }});
    routes.add({.method = "POST", .path = "/api/permissions/template/" + word, .scope = Scope::User, .writes = true,
                .handler = [scope](Request& request) { create_template(request, scope); }});
  }
  routes.add({.method = "GET", .path = "/api/permissions/template/{templateId}/permissions", .scope = Scope::User,
              .handler = template_permissions});
  // PUT replaces name and grants together and requires the permissions list; PATCH on the same
  // path changes the name alone.
  routes.add({.method = "PUT", .path = "/api/permissions/template/{templateId}", .scope = Scope::User,
              .writes = true, .handler = update_template});
  routes.add({.method = "PATCH", .path = "/api/permissions/template/{templateId}", .scope = Scope::User,
              .writes = true, .handler = rename_template});
  routes.add({.method = "DELETE", .path = "/api/permissions/template/{templateId}", .scope = Scope::User,
              .writes = true, .handler = delete_template});
}

const ModuleRegistration registered{{.name = "permission_templates", .routes = declare_routes}};

}  // namespace

}  // namespace mavoli::service::tools::permission_templates
