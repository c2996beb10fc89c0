// Projects: the add-project page's data and creation, the project layout, project information, archiving,
// deletion and project administrators.

#include <algorithm>
#include <regex>

#include "core/administrator_checks.hpp"
#include "core/http_error.hpp"
#include "core/json_reply.hpp"
#include "core/plain_text.hpp"
#include "core/random_values.hpp"
#include "core/request_context.hpp"
#include "core/module.hpp"
#include "tools/addresses.hpp"
#include "tools/identity_json.hpp"
#include "tools/images.hpp"
#include "tools/shell_counts.hpp"

namespace mavoli::service::tools::projects {
namespace {

using nlohmann::json;

// A positive amount written with digits and at most one decimal point, as the value field sends it.
std::string checked_project_value(const JsonBody& body) {
  // A missing key is turned into null, so it ends in the same "required" error as an explicit null
  // or a value of another type.
  const auto& raw = body.json().contains("projectValue") ? body.json().at("projectValue") : json(nullptr);
  std::string value;
  if (raw.is_string()) {
    value = trimmed(raw.get<std::string>());
  } else if (raw.is_number()) {
    // A JSON number is checked through its written form, so one that dump writes with an exponent,
    // such as 1e+20, fails the pattern below.
    value = raw.dump();
  } else {
    throw HttpError(400, "Anticipated project value is required.");
  }
  // The pattern allows 1 to 15 digits, then optionally a point with 1 to 6 more; a sign, ".5" and
  // "5." are refused. Zero fits the pattern, so the separate test for a digit from 1 to 9 is what
  // turns away "0.00". The amount stays text throughout and "1500.10" is kept exactly, with no
  // floating-point rounding.
  static const std::regex kDecimal(R"(\d{1,15}(\.\d{1,6})?)");
  const bool positive = std::any_of(value.begin(), value.end(), [](char c) { return c >= '1' && c <= '9'; });
  if (!std::regex_match(value, kDecimal) || !positive)
    throw HttpError(400, "Project value must be a positive amount");
  return value;
}

std::string checked_currency(const JsonBody& body) {
  // An absent currency means AUD. The pattern tests the form, three capital letters, so "aud" is
  // refused and not converted.
  const auto currency = body.optional_string("projectCurrency", 8).value_or("AUD");
  static const std::regex kCurrency("[A-Z]{3}");
  if (!std::regex_match(currency, kCurrency)) throw HttpError(400, "Invalid currency");
  return currency;
}

std::string checked_name(const JsonBody& body, std::size_t longest) {
  const auto name = trimmed(body.require_string("name", 500));
  // Measured after trimming: " A " counts as one character and is too short. The upper limit is
  // the caller's, 49 when a project is created and 99 when its information is changed.
  if (name.size() < 2 || name.size() > longest)
    throw HttpError(400, "Project name must be 2 to " + std::to_string(longest) + " characters");
  return name;
}

// The head contract's value is a commercial figure: it is shown to people who hold the project's settings or
// its budget, and left out of the answers everyone else gets (hiding it in the page would not keep it from
// them).
bool sees_commercial_figures(const ProjectAccess& project) {
  return project.permissions.has("can_view_settings") || project.permissions.has("can_manage_settings") ||
         project.permissions.has("can_manage_budget");
}

// Takes the reader's access and not a bare project id, because what goes into the record depends
// on who will see it. Returns nullopt when the project's row does not exist.
std::optional<json> project_record(Connection& db, const ProjectAccess& reader) {
  const auto& project_id = reader.id;
  auto row = db.prepare(
      "SELECT id, organisation_id, name, project_code, description, project_value, project_currency, "
      "start_date, "
      "end_date, logo_key, photo_key, archived_at FROM projects WHERE id = ?1");
  row.bind_all(project_id);
  if (!row.step()) return std::nullopt;
  // Indexes follow the SELECT list above, so the two must change together. The logo is given as
  // its stored key while the photo passes through storage_url, and isArchived is derived from
  // archived_at being set.
  json record{{"id", row.text(0)},
              {"projectId", row.text(0)},
              {"organisationId", row.text(1)},
              {"name", row.text(2)},
              {"projectCode", optional_json(row.optional_text(3))},
              {"description", optional_json(row.optional_text(4))},
              {"projectValue", optional_json(row.optional_text(5))},
              {"projectCurrency", row.text(6)},
              {"projectStartDate", optional_json(row.optional_text(7))},
              {"projectEndDate", optional_json(row.optional_text(8))},
              {"logo", optional_json(row.optional_text(9))},
              {"projectPhoto", storage_url(row.optional_text(10))},
              {"archivedAt", optional_json(row.optional_text(11))},
              {"isArchived", !row.is_null(11)}};
  // The key is removed and not set to null: a null projectValue means none is stored, a missing
  // one means this reader may not see it.
  if (!sees_commercial_figures(reader)) record.erase("projectValue");
  const auto address = project_address_json(db, project_id);
  record["address"] = address ? *address : json(nullptr);
  return record;
}

void add_project_data(Request& request) {
  auto& exchange = request.exchange;
  const auto& context = request.user();
  // The user may have no active organisation. The ids then go out as null and isHostOrganisation
  // as false, and the null test must stay ahead of the account_type test.
  const auto* active = context.active_organisation();
  reply_success(exchange.response,
                {{"organisationId", active != nullptr ? json(active->id) : json(nullptr)},
                 {"organisationName", active != nullptr ? json(active->name) : json(nullptr)},
                 {"isHostOrganisation", active != nullptr && active->account_type == "host"}});
}

void create_project(Request& request) {
  auto& exchange = request.exchange;
  const auto& context = request.user();
  const auto body = exchange.json();
  const auto name = checked_name(body, 49);
  const auto value = checked_project_value(body);
  const auto currency = checked_currency(body);
  // The router finds this organisation from organisationId in the body and checks
  // can_create_projects, as the route declares. The account type is not part of that declaration,
  // so it is tested here.
  const auto& organisation = request.organisation();
  const auto& organisation_id = organisation.id;
  if (organisation.account_type != "host")
    throw HttpError(403, "Access denied", "Only a host organisation can create projects");

  const auto project_id = random_uuid();
  auto& db = exchange.db();
  // Project and first administrator are committed together. Were the second insert to fail on its
  // own, the project would exist with nobody able to appoint administrators, since that route is
  // open to administrators alone.
  Transaction transaction(db);
  db.prepare(
        "INSERT INTO projects (id, organisation_id, name, project_value, project_currency) "
        "VALUES (?1, ?2, ?3, ?4, ?5)")
      .bind_all(project_id, organisation_id, name, value, currency)
      .run();
  // Whoever creates a project runs it until they hand it over.
  db.prepare("INSERT INTO project_members (id, project_id, user_id, is_admin) VALUES (?1, ?2, ?3, 1)")
      .bind_all(random_uuid(), project_id, context.user.id)
      .run();
  transaction.commit();
  reply_success(exchange.response, {{"projectId", project_id}, {"organisationId", organisation_id}}, 201);
}

void project_layout(Request& request) {
  auto& exchange = request.exchange;
  const auto& context = request.user();
  const auto& project = request.project();
  auto& db = exchange.db();
  const auto record = project_record(db, project);
  if (!record) throw HttpError(404, "Project not found");
  // Someone can work on a project without belonging to the organisation that owns it, so the
  // lookup may give null, and is_member is tested separately. isHostOrganisation is true just when
  // the reader is a member of the owner and the owner is a host.
  const auto* owner = context.organisation(project.organisation_id);
  reply_success(
      exchange.response,
      {{"project", *record},
       {"projectAccess", project.is_admin ? "admin" : "member"},
       {"isHostOrganisation", owner != nullptr && owner->is_member && owner->account_type == "host"},
       {"projectPermissions", project.permissions.to_json()},
       {"badgeCounts", shell_counts::project_badge_counts(db, context, project)}});
}

void update_project_information(Request& request) {
  auto& exchange = request.exchange;
  const auto& project = request.project();
  const auto body = exchange.json();
  const auto name = checked_name(body, 99);
  const auto value = checked_project_value(body);
  const auto currency = checked_currency(body);
  // These optional fields are written as they arrive: one left out of the body is saved as empty
  // and does not keep its old value, so the form has to send them all.
  const auto code = body.optional_string("projectCode", 100);
  const auto description = body.optional_string("description", 5000);
  const auto start = body.optional_string("projectStartDate", 10);
  const auto end = body.optional_string("projectEndDate", 10);
  static const std::regex kDate(R"(\d{4}-\d{2}-\d{2})");
  for (const auto* date : {&start, &end}) {
    if (*date && !std::regex_match(**date, kDate)) throw HttpError(400, "Dates must be written YYYY-MM-DD");
  }
  // Comparing text works because the pattern above has fixed both dates to YYYY-MM-DD:
  // "2024-09-30" sorts before "2024-10-01". The same day for start and end is allowed, and with
  // either date missing there is nothing to compare.
  if (start && end && *end < *start) throw HttpError(400, "End date cannot be before start date");
  auto& db = exchange.db();
  db.prepare(
        "UPDATE projects SET name = ?1, project_value = ?2, project_currency = ?3, project_code = ?4, "
        "description = ?5, start_date = ?6, end_date = ?7 WHERE id = ?8")
      .bind_all(name, value, currency, code, description, start, end, project.id)
      .run();
  // Reads the project again so that the reply shows what was saved, filtered by the caller's
  // rights as in project_layout.
  reply_success(exchange.response, {{"data", *project_record(db, project)}});
}

void archive_project(Request& request) {
  auto& exchange = request.exchange;
  const auto& project = request.project();
  // The handler gives this answer itself because its route is not marked as a write.
  if (project.archived_at) throw HttpError(409, "Project is already archived");
  exchange.db()
      .prepare("UPDATE projects SET archived_at = strftime('%Y-%m-%dT%H:%M:%SZ', 'now') WHERE id = ?1")
      .bind_all(project.id)
      .run();
  reply_success(exchange.response, {{"message", "Project archived"}});
}

void delete_project(Request& request) {
  auto& exchange = request.exchange;
  const auto& project = request.project();
  auto& db = exchange.db();
  Transaction transaction(db);
  // The image keys are collected before the DELETE, while the project's records can still be read.
  // The files are dropped after the commit, so a failed deletion does not leave a project without
  // its images.
  const auto images = images::project_image_keys(db, project.id);
  db.prepare("DELETE FROM projects WHERE id = ?1").bind_all(project.id).run();
  transaction.commit();
  images::forget_images(exchange.state.objects, images);
  reply_success(exchange.response, {{"message", "Project deleted"}});
}

void list_admins(Request& request) {
  auto& exchange = request.exchange;
  // Everyone on the project may see who administers it; only its administrators get the members
  // who could be added.
  const auto& project = request.project();
  // m.id is the membership id, the kind remove_admin expects, whereas add_admin takes the user's
  // own id.
  auto rows = exchange.db().prepare(
      "SELECT m.id, m.is_admin, u.id, u.first_name, u.last_name, u.email, u.avatar_key "
      "FROM project_members m JOIN users u ON u.id = m.user_id WHERE m.project_id = ?1 "
      "ORDER BY u.last_name, u.first_name, u.email");
  rows.bind_all(project.id);
  reply_success(exchange.response, administrators_and_members(rows, project.is_admin));
}

void add_admin(Request& request) {
  auto& exchange = request.exchange;
  const auto body = exchange.json();
  const auto& project = request.project();
  exchange.db()
      .prepare("UPDATE project_members SET is_admin = 1 WHERE project_id = ?1 AND user_id = ?2")
      .bind_all(project.id, body.require_string("userId", 64))
      .run();
  // No changed row means no such membership. Appointing someone who is already an administrator
  // still matches their row and succeeds, because SQLite counts rows updated to the same value.
  if (exchange.db().changes() == 0) throw HttpError(404, "That person is not a member of this project");
  reply_success(exchange.response, {{"message", "Administrator added"}});
}

void remove_admin(Request& request) {
  auto& exchange = request.exchange;
  const auto& context = request.user();
  // A DELETE may come without a body, so an empty one is read as an empty object and adminId can
  // be given in the query alone. When both carry it, the query wins.
  const auto body = exchange.body().empty() ? JsonBody(json::object()) : exchange.json();
  const auto admin_id = exchange.query("adminId").value_or(body.optional_string("adminId", 64).value_or(""));
  auto& db = exchange.db();
  // Requiring is_admin = 1 makes an ordinary member's id answer 404, as an unknown id does.
  auto lookup = db.prepare("SELECT project_id FROM project_members WHERE id = ?1 AND is_admin = 1");
  lookup.bind_all(admin_id);
  if (!lookup.step()) throw HttpError(404, "Administrator not found");
  // The route names no project, so the router could not check one. The caller's right to
  // administer the project and the rule on writing to it are therefore both applied here, after
  // the membership has shown which project it is and before the update.
  const auto& project = require_project_admin(context, lookup.text(0));
  require_writable(project);
  db.prepare("UPDATE project_members SET is_admin = 0 WHERE id = ?1").bind_all(admin_id).run();
  reply_success(exchange.response, {{"message", "Administrator removed"}});
}

}  // namespace

namespace {

void declare_routes(RouteTable& routes) {
  const auto add = [&](Route route) { routes.add(std::move(route)); };
  add({.method = "GET", .path = "/api/add-project/data", .scope = Scope::User, .handler = add_project_data});
  // The organisation id sits in the body and not in the path, so the route tells the router where
  // to find it; create_project relies on request.organisation() having been filled from there.
  add({.method = "POST", .path = "/api/add-project", .scope = Scope::Organisation, .permission = "can_create_projects",
       .writes = true, .organisation_id = IdSource::body("organisationId"), .handler = create_project});
  add({.method = "GET", .path = "/api/project/{organisationId}/{projectId}/layout", .scope = Scope::Project,
       .handler = project_layout});
  add({.method = "POST", .path = "/api/projects/{projectId}/settings/info", .scope = Scope::Project,
       .permission = "can_manage_settings", .writes = true, .handler = update_project_information});
  // Not a write in the router's sense: archiving an archived project answers 409 from the handler.
  add({.method = "POST", .path = "/api/projects/{projectId}/archive", .scope = Scope::Project,
       .permission = "can_manage_settings", .handler = archive_project});
  // Deleting a project is the owning organisation's decision, archived or not.
  add({.method = "POST", .path = "/api/projects/delete", .scope = Scope::Project,
       .organisation_permission = "can_delete_projects", .project_id = IdSource::body("projectId"),
       .handler = delete_project});
  // Administrators appoint administrators: no template key grants it.
  add({.method = "GET", .path = "/api/projects/admins", .scope = Scope::Project,
       .project_id = IdSource::query("projectId"), .handler = list_admins});
  add({.method = "POST", .path = "/api/projects/admins", .scope = Scope::Project, .writes = true,
       .administrators_only = true, .project_id = IdSource::body("projectId"), .handler = add_admin});
  // The administrator is named by membership id, so the project is found from it (remove_admin).
  add({.method = "DELETE", .path = "/api/projects/admins", .scope = Scope::User, .writes = true,
       .handler = remove_admin});
}

// Everything above has internal linkage, so this object is the way the rest of the program reaches
// these handlers.
const ModuleRegistration registered{{.name = "projects", .routes = declare_routes}};

}  // namespace

}  // namespace mavoli::service::tools::projects
