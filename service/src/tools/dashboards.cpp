// The user dashboard and the organisation overview: their loads, the overview's setup checklist and report
// widgets, the organisation's report list the widgets pick from, and the user's dashboard preferences.

#include <set>

#include "core/administrator_checks.hpp"
#include "core/http_error.hpp"
#include "core/json_reply.hpp"
#include "core/request_context.hpp"
#include "core/module.hpp"
#include "tools/identity_json.hpp"

namespace mavoli::service::tools::dashboards {
namespace {

using nlohmann::json;

// Gathers the data behind the user dashboard and the organisation overview, and stores what people
// change on them. Both loads start from the access data on the request and add stored rows to it.
// The widget layout and the dismissal of the setup card share one organisation_dashboards row;
// each writer upserts its own column, so either may create the row and neither overwrites the
// other. A layout is rebuilt from known fields before it is stored as JSON text, and the overview
// parses that text again. The overview leaves out the parts a caller may not see, rather than
// refusing the whole request.
constexpr std::size_t kMaxWidgets = 50;

// Membership is tested apart from the permission because the context can also hold organisations
// the user is not a member of. A guest organisation gives false even where the permission is held.
bool can_create_projects(const OrganisationAccess& organisation) {
  return organisation.is_member && organisation.account_type == "host" &&
         organisation.permissions.has("can_create_projects");
}

// Tool defaults are what a host organisation's new projects start with; a guest runs no projects of its own.
bool can_set_tool_defaults(const OrganisationAccess& organisation) {
  return organisation.is_member && organisation.account_type == "host" &&
         organisation.permissions.has("can_manage_tools");
}

json user_preferences(Connection& db, const std::string& user_id) {
  auto row = db.prepare("SELECT dismissed_profile_card FROM user_dashboard_preferences WHERE user_id = ?1");
  row.bind_all(user_id);
  // step() comes first, so the column is read only when a row exists. A user who has saved no
  // preference gets false.
  const bool dismissed = row.step() && row.integer(0) != 0;
  return {{"dismissedProfileCard", dismissed}};
}

// What a new organisation still has to set up, for its administrators; null once everything is done.
json setup_progress(Connection& db, const OrganisationAccess& organisation) {
  // The columns are read by position below: 0 logo, 1 office, 2 mail prefix, 3 tool defaults, 4
  // first project, 5 dismissed. The LEFT JOIN keeps an organisation that has no dashboard row yet;
  // its column 5 is then 0, not dismissed. Template entries that carry a project_id do not count
  // as organisation defaults.
  auto row = db.prepare(
      "SELECT o.logo_key IS NOT NULL, "
      "  EXISTS (SELECT 1 FROM organisation_offices f WHERE f.organisation_id = o.id), "
      "  o.mail_prefix IS NOT NULL, "
      "  EXISTS (SELECT 1 FROM tool_template_entries t WHERE t.organisation_id = o.id AND t.project_id IS "
      "NULL), "
      "  EXISTS (SELECT 1 FROM projects p WHERE p.organisation_id = o.id), "
      "  d.setup_dismissed_at IS NOT NULL "
      "FROM organisations o LEFT JOIN organisation_dashboards d ON d.organisation_id = o.id WHERE o.id = ?1");
  row.bind_all(organisation.id);
  if (!row.step()) return nullptr;
  const auto settings = "/" + organisation.id + "/settings";
  struct Step {
    const char* key;
    const char* label;
    bool completed;
    std::string href;
  };
  std::vector<Step> steps = {
      {"logo", "Upload your organisation logo", row.integer(0) != 0, settings},
      {"office", "Add your main office address", row.integer(1) != 0, settings},
      {"mailPrefix", "Set your mail reference prefix", row.integer(2) != 0, settings},
  };
  // A step that does not apply is left out, so it cannot hold back completion. A guest
  // organisation is done after three steps, a host has four, and a host administrator who may
  // manage tools has five.
  if (can_set_tool_defaults(organisation))
    steps.push_back({"toolDefaults", "Set up tool defaults", row.integer(3) != 0, "/" + organisation.id + "/tools"});
  if (organisation.account_type == "host")
    steps.push_back({"firstProject", "Create your first project", row.integer(4) != 0, "/add-project"});
  json list = json::array();
  bool all_done = true;
  for (const auto& step : steps) {
    all_done = all_done && step.completed;
    list.push_back(
        {{"key", step.key}, {"label", step.label}, {"completed", step.completed}, {"href", step.href}});
  }
  // Completion is worked out afresh on each load, so removing the logo later brings the list back.
  // The dismissed flag travels with the open steps instead of suppressing them here.
  if (all_done) return nullptr;
  return {{"steps", list}, {"dismissed", row.integer(5) != 0}};
}

// The false argument makes parse return a discarded value instead of throwing, so one damaged
// column does not fail the whole load. The text "null" is valid JSON and comes back as null, not
// as the fallback.
json parsed_or(const std::optional<std::string>& text, json fallback) {
  if (!text) return fallback;
  auto parsed = json::parse(*text, nullptr, false);
  return parsed.is_discarded() ? fallback : parsed;
}

json organisation_reports(Connection& db, const std::string& organisation_id) {
  json reports = json::array();
  // The id breaks ties between reports of the same name, so their order stays the same from load
  // to load.
  auto rows = db.prepare(
      "SELECT id, name, description, sections FROM organisation_reports WHERE organisation_id = ?1 "
      "ORDER BY name, id");
  rows.bind_all(organisation_id);
  while (rows.step()) {
    reports.push_back({{"id", rows.text(0)},
                       {"name", rows.text(1)},
                       {"description", optional_json(rows.optional_text(2))},
                       {"sections", parsed_or(rows.optional_text(3), json::array())}});
  }
  return reports;
}

// Null stands for three cases: no dashboard row, a row created just by dismissing the setup card,
// and text that does not parse. A layout saved with no widgets comes back as an empty list
// instead.
json stored_widget_layout(Connection& db, const std::string& organisation_id) {
  auto row = db.prepare("SELECT widget_layout FROM organisation_dashboards WHERE organisation_id = ?1");
  row.bind_all(organisation_id);
  return row.step() ? parsed_or(row.optional_text(0), nullptr) : json(nullptr);
}

void organisation_dashboard(Request& request) {
  auto& exchange = request.exchange;
  const auto& context = request.user();
  const auto& access = request.organisation();
  const auto& organisation_id = access.id;
  auto& db = exchange.db();
  const auto record = organisation_record(db, organisation_id);
  if (!record) throw HttpError(404, "Organisation not found");
  // Someone without this right still gets the page, with an empty report list and a null layout.
  // The route does not demand the permission, so this line is what withholds the reports.
  const bool sees_reports = access.is_member && access.permissions.has("can_view_reports");
  // setup_progress runs its query for administrators only. record is const, and const operator[]
  // does not add a missing key, so this relies on organisation_record having set photoUrl.
  reply_success(
      exchange.response,
      {{"organisation", *record},
       {"projects", organisation_projects_json(context, organisation_id)},
       {"isOrgAdmin", access.is_admin},
       {"canCreateProjects", can_create_projects(access)},
       {"accountType", access.account_type},
       {"setupProgress", access.is_admin ? setup_progress(db, access) : json(nullptr)},
       {"organisationPhotoUrl", (*record)["photoUrl"]},
       {"orgReportDefinitions", sees_reports ? organisation_reports(db, organisation_id) : json::array()},
       {"orgDashboardLayout", sees_reports ? stored_widget_layout(db, organisation_id) : json(nullptr)},
       {"userPreferences", user_preferences(db, context.user.id)},
       {"userActiveOrgId", optional_json(context.user.active_organisation_id)}});
}

// Organisations and projects come from the context of the signed-in user; the database handle is
// passed on just for the preferences.
void user_dashboard(Request& request) {
  auto& exchange = request.exchange;
  const auto& context = request.user();
  json organisations = json::array();
  for (const auto& organisation : context.organisations) {
    organisations.push_back({{"id", organisation.id},
                             {"name", organisation.name},
                             {"logo", optional_json(organisation.logo_key)},
                             {"accountType", organisation.account_type},
                             {"canCreateProjects", can_create_projects(organisation)},
                             {"projects", organisation_projects_json(context, organisation.id)}});
  }
  // This flat list repeats projects that also appear under their organisation above. It walks the
  // context's projects directly, so it does not depend on the organisation being in the list.
  json projects = json::array();
  for (const auto& project : context.projects) projects.push_back(project_item_json(project));
  reply_success(exchange.response, {{"organisations", organisations},
                                    {"projects", projects},
                                    {"user", user_json(context)},
                                    {"userPreferences", user_preferences(exchange.db(), context.user.id)}});
}

void dismiss_setup(Request& request) {
  auto& exchange = request.exchange;
  const auto& organisation_id = request.organisation().id;
  // COALESCE keeps the time of the first dismissal: the bare column name means the stored row and
  // `excluded` the new values. If saving a layout created the row, the stored time is still null
  // and the new one is taken; a second dismissal changes nothing.
  exchange.db()
      .prepare(
          "INSERT INTO organisation_dashboards (organisation_id, setup_dismissed_at) "
          "VALUES (?1, strftime('%Y-%m-%dT%H:%M:%fZ', 'now')) "
          "ON CONFLICT (organisation_id) DO UPDATE SET setup_dismissed_at = "
          "COALESCE(setup_dismissed_at, excluded.setup_dismissed_at)")
      .bind_all(organisation_id)
      .run();
  reply_success(exchange.response);
}

std::optional<std::string> optional_text_field(const json& object, const char* field, std::size_t longest,
                                               const std::string& where) {
  // A missing field and an explicit null both count as not given. An empty string is a value and
  // is returned, so callers that need text must test for it themselves.
  if (!object.contains(field) || object.at(field).is_null()) return std::nullopt;
  const auto& value = object.at(field);
  // The type is tested first because get_ref throws on anything but a string. The limit is
  // inclusive and counts bytes. With `where` set to "Widget 3", a bad title reads "Widget 3: title
  // must be text of at most 300 characters".
  if (!value.is_string() || value.get_ref<const std::string&>().size() > longest)
    throw HttpError(
        400, where + ": " + field + " must be text of at most " + std::to_string(longest) + " characters");
  return value.get<std::string>();
}

// The widgets as they will be stored: each names a report of this organisation, the order is the order of
// the list, and nothing but the known fields is kept.
json checked_widget_layout(Connection& db, const std::string& organisation_id, const json& layout) {
  if (!layout.is_array()) throw HttpError(400, "Field 'layout' must be a list of widgets");
  if (layout.size() > kMaxWidgets) throw HttpError(400, "At most 50 report widgets can be shown");
  std::set<std::string> reports;
  // The organisation's report ids are read once into a set, so fifty widgets cost one query.
  // Limiting the query to this organisation is also what refuses a report id that belongs to
  // another one.
  auto known = db.prepare("SELECT id FROM organisation_reports WHERE organisation_id = ?1");
  known.bind_all(organisation_id);
  while (known.step()) reports.insert(known.text(0));

  json checked = json::array();
  std::set<std::string> card_ids;
  for (std::size_t index = 0; index < layout.size(); ++index) {
    // Messages count from 1 while the stored order counts from 0: the entry named "Widget 1" is
    // saved with order 0.
    const auto where = "Widget " + std::to_string(index + 1);
    const auto& entry = layout[index];
    if (!entry.is_object() || !entry.contains("reportWidget") || !entry.at("reportWidget").is_object())
      throw HttpError(400, where + " must name its report");
    const auto& target = entry.at("reportWidget");
    const auto card_id = optional_text_field(entry, "cardId", 100, where);
    // insert(...).second is false when the id is already in the set, so the second of two widgets
    // sharing a cardId is refused. The earlier tests must stay in front, because the optional is
    // dereferenced here.
    if (!card_id || card_id->empty() || !card_ids.insert(*card_id).second)
      throw HttpError(400, where + " needs a cardId of its own");
    const auto report_id = optional_text_field(target, "reportId", 64, where);
    if (!report_id || !reports.contains(*report_id))
      throw HttpError(400, where + " names a report this organisation does not have");
    // A widget that names no display mode is stored as "table", so the stored layout holds one of
    // the two modes.
    const auto display_mode = optional_text_field(target, "displayMode", 10, where).value_or("table");
    if (display_mode != "table" && display_mode != "chart")
      throw HttpError(400, where + ": displayMode must be \"table\" or \"chart\"");
    // This check lets value("visible", true) below meet nothing but a boolean or a missing field,
    // which means visible. An explicit null is refused here, although it counts as absent for the
    // text fields.
    if (entry.contains("visible") && !entry.at("visible").is_boolean())
      throw HttpError(400, where + ": visible must be true or false");
    // The order is the entry's position; an order sent by the page is ignored. Without a sectionId
    // or visualId null is stored, without a title an empty string.
    checked.push_back({{"cardId", *card_id},
                       {"visible", entry.value("visible", true)},
                       {"order", index},
                       {"reportWidget",
                        {{"reportId", *report_id},
                         {"sectionId", optional_json(optional_text_field(target, "sectionId", 100, where))},
                         {"visualId", optional_json(optional_text_field(target, "visualId", 100, where))},
                         {"displayMode", display_mode},
                         {"title", optional_text_field(target, "title", 300, where).value_or("")}}}});
  }
  return checked;
}

void save_widget_layout(Request& request) {
  auto& exchange = request.exchange;
  const auto& organisation_id = request.organisation().id;
  const auto body = exchange.json();
  auto& db = exchange.db();
  // Looking up the report ids and writing the layout share one transaction, so the layout is
  // stored against the same reports it was checked with. A refused widget throws before the write
  // and the commit.
  Transaction transaction(db);
  const auto layout = checked_widget_layout(db, organisation_id, body.require_array("layout"));
  // On conflict just widget_layout is replaced, so a recorded setup dismissal survives. The new
  // layout takes the place of the old one as a whole: a widget missing from the list is gone.
  db.prepare(
        "INSERT INTO organisation_dashboards (organisation_id, widget_layout) VALUES (?1, ?2) "
        "ON CONFLICT (organisation_id) DO UPDATE SET widget_layout = excluded.widget_layout")
      .bind_all(organisation_id, layout.dump())
      .run();
  transaction.commit();
  reply_success(exchange.response, {{"message", "Dashboard widgets updated"}, {"layout", layout}});
}

// The route already demands can_view_reports, so the test organisation_dashboard makes for itself
// is not repeated here.
void list_organisation_reports(Request& request) {
  auto& exchange = request.exchange;
  const auto& organisation_id = request.organisation().id;
  reply_data(exchange.response, organisation_reports(exchange.db(), organisation_id));
}

// Accepts the flag as the interface sends it (1) or as a boolean.
bool flag_value(const JsonBody& body, std::string_view field) {
  // at() throws when the field is missing, so a caller must have tested has() first, as
  // save_dashboard_preferences does.
  const auto& value = body.json().at(field);
  if (value.is_boolean()) return value.get<bool>();
  // The number must be an integer in the JSON: 1 gives true and 0 false, while 2, 1.0 and "1" fall
  // through to the 400.
  if (value.is_number_integer() && (value == 0 || value == 1)) return value == 1;
  throw HttpError(400, "Field '" + std::string(field) + "' must be true, false, 1 or 0");
}

void save_dashboard_preferences(Request& request) {
  auto& exchange = request.exchange;
  const auto& context = request.user();
  const auto body = exchange.json();
  if (!body.has("dismissedProfileCard")) throw HttpError(400, "No known preference given");
  const bool dismissed = flag_value(body, "dismissedProfileCard");
  auto& db = exchange.db();
  // There is one row per user, created by the first save and updated by later ones.
  db.prepare(
        "INSERT INTO user_dashboard_preferences (user_id, dismissed_profile_card) VALUES (?1, ?2) "
        "ON CONFLICT (user_id) DO UPDATE SET dismissed_profile_card = excluded.dismissed_profile_card")
      .bind_all(context.user.id, dismissed)
      .run();
  // The reply is read back through user_preferences, so it has the same form as in the two
  // dashboard loads and shows what was stored.
  reply_success(exchange.response, {{"userPreferences", user_preferences(db, context.user.id)}});
}

}  // namespace

namespace {

// Scope, permission and administrator limits are declared with the routes, and the writing
// handlers below do not repeat them. Changing a flag here therefore changes who may write.
void declare_routes(RouteTable& routes) {
  routes.add({.method = "GET", .path = "/api/dashboard", .scope = Scope::User, .handler = user_dashboard});
  // Visible reach lets in callers who are not members, which is why organisation_dashboard tests
  // membership itself before it shows reports.
  routes.add({.method = "GET", .path = "/api/organisation/{organisationId}/dashboard", .scope = Scope::Organisation,
              .reach = Reach::Visible, .handler = organisation_dashboard});
  routes.add({.method = "POST", .path = "/api/organisation/{organisationId}/dashboard/layout",
              .scope = Scope::Organisation, .permission = "can_manage_reports", .writes = true,
              .handler = save_widget_layout});
  // The setup card is shown to administrators only, so only they put it away.
  routes.add({.method = "POST", .path = "/api/organisation/{organisationId}/dismiss-setup",
              .scope = Scope::Organisation, .writes = true, .administrators_only = true, .handler = dismiss_setup});
  routes.add({.method = "GET", .path = "/api/reports/{organisationId}/org", .scope = Scope::Organisation,
              .permission = "can_view_reports", .handler = list_organisation_reports});
  routes.add({.method = "POST", .path = "/api/settings/dashboard/preferences", .scope = Scope::User, .writes = true,
              .handler = save_dashboard_preferences});
}

// Defined at namespace scope, so it is constructed at program start and hands over this module's
// routes.
const ModuleRegistration registered{{.name = "dashboards", .routes = declare_routes}};

}  // namespace

}  // namespace mavoli::service::tools::dashboards
