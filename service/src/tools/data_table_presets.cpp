// Saved views of the registers: a named sorting, filter, grouping and column-visibility set kept under a
// register's table key, for one person ("user"), a project's members ("project") or an organisation's
// members ("organisation").
//
// Who sees a view: its owner (user), whoever reaches the project (project), the organisation's members
// (organisation). Who may create, change or delete one: its owner; for a project view the project's
// administrators (organisation administrators included) and holders of the project's `can_manage_tools`, while
// the project is not archived; for an organisation view the organisation's administrators.
// A view somebody may not see is answered as not found, so its existence is not given away.

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "core/http_error.hpp"
#include "core/json_reply.hpp"
#include "core/module.hpp"
#include "core/random_values.hpp"

namespace mavoli::service::tools::data_table_presets {
namespace {

using nlohmann::json;

// Stores named register views as rows whose scope decides who may see and change them. Changing or
// deleting goes through visible_preset, which hides what the caller may not see, and then
// require_may_change; creating checks the place with require_place instead of an existing row. A
// configuration is checked part by part on the way in, kept as JSON text and parsed again for
// replies. may_see and require_may_change dereference the project or organisation id according to
// scope, relying on the table's checks for stored rows and on create_preset's own tests for new
// ones.
constexpr std::size_t kMaximumNameLength = 100;
constexpr std::size_t kMaximumTableKeyLength = 100;
// Applies to the column ids inside a configuration as well as to the organisation and project ids
// sent with a new view.
constexpr std::size_t kMaximumIdLength = 100;
// A configuration is a handful of column ids and filter values; anything larger is not a view.
constexpr std::size_t kMaximumConfigBytes = 32 * 1024;

// Deleting an account sets owner_id to null, so shared views outlive their maker; deleting the
// organisation or project takes its views along. A personal view may name a place too, the
// register it was saved in. The last CHECK matches require_place: a project id needs its
// organisation id. The index covers the three columns list_presets filters on.
void create_presets_table(Connection& db) {
  db.exec(R"sql(
CREATE TABLE data_table_presets (
  id TEXT PRIMARY KEY,
  owner_id TEXT REFERENCES users (id) ON DELETE SET NULL,
  scope TEXT NOT NULL CHECK (scope IN ('user', 'project', 'organisation')),
  table_key TEXT NOT NULL,
  organisation_id TEXT REFERENCES organisations (id) ON DELETE CASCADE,
  project_id TEXT REFERENCES projects (id) ON DELETE CASCADE,
  name TEXT NOT NULL,
  config TEXT NOT NULL,
  created_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now')),
  updated_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now')),
  CHECK (scope <> 'project' OR project_id IS NOT NULL),
  CHECK (scope <> 'organisation' OR organisation_id IS NOT NULL),
  CHECK (project_id IS NULL OR organisation_id IS NOT NULL)
);
CREATE INDEX data_table_presets_by_table ON data_table_presets (table_key, organisation_id, project_id);
)sql");
}

const Migration kMigrations[] = {{1, "data_table_presets", create_presets_table}};

struct Preset {
  std::string id;
  // Null once the owner's account is deleted; such a row can still be a working project or
  // organisation view.
  std::optional<std::string> owner_id;
  std::string scope;
  std::string table_key;
  std::optional<std::string> organisation_id;
  std::optional<std::string> project_id;
  std::string name;
  // The JSON text as stored. update_preset writes it back untouched when the request changes just
  // the name.
  std::string config;
  std::string created_at;
  std::string updated_at;
};

// The order is a contract with read_preset, which reads by position into the fields of Preset. A
// new column must be added in all three places; swapping two text columns would still compile and
// silently mix up their values.
constexpr std::string_view kColumns =
    "id, owner_id, scope, table_key, organisation_id, project_id, name, config, created_at, updated_at";

Preset read_preset(Statement& row) {
  return {row.text(0),          row.optional_text(1), row.text(2), row.text(3), row.optional_text(4),
          row.optional_text(5), row.text(6),          row.text(7), row.text(8), row.text(9)};
}

// Both branches are made json so the conditional has one type. A missing value appears in the
// reply as an explicit null, not as an absent field.
json optional_json(const std::optional<std::string>& value) { return value ? json(*value) : json(nullptr); }

// parse throws on malformed text. It can rely on the column because create_preset and
// update_preset write dump() output of a checked configuration, or the text already stored.
json preset_json(const Preset& preset) {
  return {{"id", preset.id},
          {"name", preset.name},
          {"scope", preset.scope},
          {"tableKey", preset.table_key},
          {"organisationId", optional_json(preset.organisation_id)},
          {"projectId", optional_json(preset.project_id)},
          {"config", json::parse(preset.config)},
          {"createdBy", optional_json(preset.owner_id)},
          {"createdAt", preset.created_at},
          {"updatedAt", preset.updated_at}};
}

// --- configuration --------------------------------------------------------------------------------------

[[noreturn]] void bad_config(const std::string& what) { throw HttpError(400, "Invalid config: " + what); }

// is_string must come first, since get_ref throws on another type. The length counts bytes, and
// exactly 100 still passes.
bool is_column_id(const json& value) {
  return value.is_string() && !value.get_ref<const std::string&>().empty() &&
         value.get_ref<const std::string&>().size() <= kMaximumIdLength;
}

// The parts a register stores, each optional; an empty part is left out, as the interface does.
json checked_config(const json& config) {
  if (!config.is_object()) bad_config("must be an object");
  // Measured on the compact dump, so spacing in the request does not count. The limit is 32768
  // bytes and includes parts that are dropped further down.
  if (config.dump().size() > kMaximumConfigBytes) bad_config("too large");
  json stored = json::object();
  for (const auto& [key, value] : config.items()) {
    // A null part counts as absent. This comes before the key is looked at, so even an unknown key
    // passes when its value is null, and it is not stored.
    if (value.is_null()) continue;
    if (key == "sorting") {
      if (!value.is_array()) bad_config("sorting must be a list");
      for (const auto& entry : value) {
        // value("id", json()) yields null for a missing key, so missing and mistyped fields fail
        // the same test. is_object must come first, because value() throws on other types. With id
        // and desc both found, a size of 2 proves there is no further key.
        if (!entry.is_object() || !is_column_id(entry.value("id", json())) ||
            !entry.value("desc", json()).is_boolean() || entry.size() != 2)
          bad_config("each sorting entry is {id, desc}");
      }
    } else if (key == "columnFilters") {
      if (!value.is_array()) bad_config("columnFilters must be a list");
      for (const auto& entry : value) {
        // The filter's value may be of any JSON type, null included, because its form depends on
        // the column; the key alone must be present.
        if (!entry.is_object() || !is_column_id(entry.value("id", json())) || !entry.contains("value") ||
            entry.size() != 2)
          bad_config("each column filter is {id, value}");
      }
    } else if (key == "grouping") {
      if (!value.is_array()) bad_config("grouping must be a list");
      for (const auto& entry : value) {
        if (!is_column_id(entry)) bad_config("grouping lists column ids");
      }
    } else if (key == "columnVisibility") {
      if (!value.is_object()) bad_config("columnVisibility must be an object");
      for (const auto& [column, shown] : value.items()) {
        // The column ids are object keys here and so already strings, which leaves just their
        // length to check.
        if (column.empty() || column.size() > kMaximumIdLength || !shown.is_boolean())
          bad_config("columnVisibility maps column ids to true or false");
      }
    } else {
      // Dumping the key as JSON quotes and escapes it, so odd characters in a key sent by the
      // caller cannot garble the message.
      bad_config("unknown part " + json(key).dump());
    }
    // An empty list or object is not stored: {"sorting": [], "grouping": ["a"]} is kept as
    // {"grouping": ["a"]}. A configuration whose parts are all empty becomes {}.
    if (!value.empty()) stored[key] = value;
  }
  return stored;
}

std::string checked_name(const JsonBody& body) {
  // The raw text may be ten times the final limit, so a name with much space around it is trimmed
  // before its length is judged.
  const auto raw = body.require_string("name", 10 * kMaximumNameLength);
  const auto first = raw.find_first_not_of(" \t\r\n");
  // For "  My view " first is 2 and the last other character is at 8, so 8 - 2 + 1 = 7 characters
  // remain: "My view". The test for npos is needed because substr throws when it starts past the
  // end, as it would for a blank name.
  const auto name = first == std::string::npos ? std::string() : raw.substr(first, raw.find_last_not_of(" \t\r\n") - first + 1);
  if (name.empty()) throw HttpError(400, "Name is required");
  if (name.size() > kMaximumNameLength) throw HttpError(400, "Name must be at most 100 characters");
  return name;
}

// --- who may see and change a view ---------------------------------------------------------------------

bool may_see(const RequestContext& context, const Preset& preset) {
  // An owner_id of null equals no user id, so a personal view whose owner is gone is shown to
  // nobody. Administrators get no exception for personal views.
  if (preset.scope == "user") return preset.owner_id == context.user.id;
  if (preset.scope == "project") return context.project(*preset.project_id) != nullptr;
  // Having the organisation in the context is not enough, since it can be there without
  // membership.
  const auto* organisation = context.organisation(*preset.organisation_id);
  return organisation != nullptr && organisation->is_member;
}

// HttpError 403 unless the caller may create or change a view of this scope and place.
void require_may_change(const RequestContext& context, const std::string& scope,
                        const std::optional<std::string>& organisation_id,
                        const std::optional<std::string>& project_id) {
  // The "user" scope passes without a test: a new view belongs to its creator, and visible_preset
  // has already limited an existing one to its owner. A new caller of this function must give the
  // same assurance.
  if (scope == "project") {
    const auto* project = context.project(*project_id);
    if (project == nullptr) throw HttpError(403, "You cannot reach this project");
    // Tested before the rights, so an archived project is closed to its administrators too.
    if (project->archived_at) throw HttpError(403, "This project is archived");
    if (!project->is_admin && !project->permissions.has("can_manage_tools"))
      throw HttpError(403, "Only the project's administrators can save views for its members");
  } else if (scope == "organisation") {
    const auto* organisation = context.organisation(*organisation_id);
    if (organisation == nullptr || !organisation->is_admin)
      throw HttpError(403, "Only the organisation's administrators can save views for the organisation");
  }
}

// The organisation and project a view is kept under: each optional, but a project belongs to the named
// organisation and the caller must reach what is named (403 otherwise, 404 for a project of another
// organisation).
void require_place(const RequestContext& context, const std::optional<std::string>& organisation_id,
                   const std::optional<std::string>& project_id) {
  // With a project, both ids go to require_project_member together, so the organisation is not
  // looked up separately. With neither id nothing is checked: the view then hangs on the table key
  // and scope alone.
  if (project_id) {
    if (!organisation_id) throw HttpError(400, "A project view needs its organisationId");
    require_project_member(context, *organisation_id, *project_id);
  } else if (organisation_id) {
    if (context.organisation(*organisation_id) == nullptr)
      throw HttpError(403, "You cannot see this organisation");
  }
}

// A query such as `organisationId=` thereby means no organisation. As an empty string it would be
// looked up as an id instead of matching rows whose column is null.
std::optional<std::string> non_empty(std::optional<std::string> value) {
  if (value && value->empty()) return std::nullopt;
  return value;
}

// The view by id when the caller may see it; 404 otherwise.
Preset visible_preset(Connection& db, const RequestContext& context, const std::string& id) {
  const auto preset = db.row("SELECT " + std::string(kColumns) + " FROM data_table_presets WHERE id = ?1",
                             read_preset, id);
  if (!preset || !may_see(context, *preset)) throw HttpError(404, "View not found");
  return *preset;
}

// --- handlers -------------------------------------------------------------------------------------------

void list_presets(Request& request) {
  const auto& context = request.user();
  const auto table_key = request.query("tableKey").value_or("");
  if (table_key.empty() || table_key.size() > kMaximumTableKeyLength)
    throw HttpError(400, "tableKey is required");
  const auto organisation_id = non_empty(request.query("organisationId"));
  const auto project_id = non_empty(request.query("projectId"));
  require_place(context, organisation_id, project_id);

  auto& db = request.db();
  // IS also matches null with null, where = would find nothing. A request with an organisation but
  // no project thus gets just the rows whose project_id is null, not the views of that
  // organisation's projects. Names sort without regard to the case of ASCII letters, and equal
  // names by age.
  const auto presets = db.rows(
      "SELECT " + std::string(kColumns) +
          " FROM data_table_presets WHERE table_key = ?1 AND organisation_id IS ?2 AND project_id IS ?3 "
          "ORDER BY lower(name), created_at",
      read_preset, table_key, organisation_id, project_id);
  json data = json::array();
  for (const auto& preset : presets) {
    // The query does not look at scope, so its rows can include other people's personal views of
    // the same register. This test is what keeps them out of the reply.
    if (may_see(context, preset)) data.push_back(preset_json(preset));
  }
  reply_data(request.response(), data);
}

void create_preset(Request& request) {
  const auto& context = request.user();
  const auto body = request.json();
  const auto name = checked_name(body);
  const auto scope = body.require_enum("scope", {"user", "project", "organisation"});
  const auto table_key = body.require_string("tableKey", kMaximumTableKeyLength);
  if (table_key.empty()) throw HttpError(400, "tableKey is required");
  const auto organisation_id = non_empty(body.optional_string("organisationId", kMaximumIdLength));
  const auto project_id = non_empty(body.optional_string("projectId", kMaximumIdLength));
  // A view may be saved without a configuration; it is then stored as {}.
  const auto config = checked_config(body.has("config") ? body.json().at("config") : json::object());
  // These two tests must come before require_may_change, which dereferences the id belonging to
  // the scope. They also give a clear 400 where the table's CHECK would otherwise fail the insert.
  if (scope == "project" && !project_id) throw HttpError(400, "A project view needs its projectId");
  if (scope == "organisation" && !organisation_id)
    throw HttpError(400, "An organisation view needs its organisationId");
  // Applies to personal views too: one kept under a project or organisation needs a caller who can
  // reach that place.
  require_place(context, organisation_id, project_id);
  require_may_change(context, scope, organisation_id, project_id);

  auto& db = request.db();
  const auto id = random_uuid();
  db.run("INSERT INTO data_table_presets (id, owner_id, scope, table_key, organisation_id, project_id, name, "
         "config) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)",
         id, context.user.id, scope, table_key, organisation_id, project_id, name, config.dump());
  // Reading the row back supplies created_at and updated_at, which the insert leaves to the
  // table's defaults.
  reply_success(request.response(), {{"data", preset_json(visible_preset(db, context, id))}}, 201);
}

void update_preset(Request& request) {
  const auto& context = request.user();
  const auto body = request.json();
  auto& db = request.db();
  // Reading, checking and writing share one transaction, so values carried over from the read are
  // still current when they are written back.
  Transaction transaction(db);
  const auto preset = visible_preset(db, context, request.param("id"));
  // The check uses the scope and place of the stored row, not of the request. The update does not
  // set them either, so a view cannot be moved to another scope or project this way.
  require_may_change(context, preset.scope, preset.organisation_id, preset.project_id);
  if (!body.has("name") && !body.has("config")) throw HttpError(400, "Nothing to change: give name or config");
  const auto name = body.has("name") ? checked_name(body) : preset.name;
  // A given configuration replaces the old one whole: sending just sorting drops the stored
  // filters and grouping.
  const auto config = body.has("config") ? checked_config(body.json().at("config")).dump() : preset.config;
  // The parameters are numbered, so the id is ?1 and bound first although it stands last in the
  // statement.
  db.run("UPDATE data_table_presets SET name = ?2, config = ?3, "
         "updated_at = strftime('%Y-%m-%dT%H:%M:%fZ', 'now') WHERE id = ?1",
         preset.id, name, config);
  // Read again before the commit, so the reply carries the new updated_at.
  const auto updated = visible_preset(db, context, preset.id);
  transaction.commit();
  reply_data(request.response(), preset_json(updated));
}

void delete_preset(Request& request) {
  const auto& context = request.user();
  auto& db = request.db();
  Transaction transaction(db);
  // A second delete of the same id finds no row and is answered with 404, like a view the caller
  // may not see.
  const auto preset = visible_preset(db, context, request.param("id"));
  require_may_change(context, preset.scope, preset.organisation_id, preset.project_id);
  db.run("DELETE FROM data_table_presets WHERE id = ?1", preset.id);
  transaction.commit();
  reply_success(request.response());
}

void declare_routes(RouteTable& routes) {
  // The organisation and project are optional and decide who may see or change a view, so the handlers
  // check them against the caller (require_place, may_see, require_may_change).
  routes.add({.method = "GET", .path = "/api/data-table-presets", .handler = list_presets});
  routes.add({.method = "POST", .path = "/api/data-table-presets", .writes = true, .handler = create_preset});
  // The name in braces must stay `id`, since update_preset and delete_preset read it with
  // param("id").
  routes.add({.method = "PATCH", .path = "/api/data-table-presets/{id}", .writes = true,
              .handler = update_preset});
  routes.add({.method = "DELETE", .path = "/api/data-table-presets/{id}", .writes = true,
              .handler = delete_preset});
}

// Hands over the migrations along with the routes, since the handlers need the table that
// create_presets_table makes.
const ModuleRegistration registered{
    {.name = "data_table_presets", .migrations = {std::begin(kMigrations), std::end(kMigrations)},
     .routes = declare_routes}};

}  // namespace

}  // namespace mavoli::service::tools::data_table_presets
