// Mail settings: mail types (with their prefix, custom fields and the types offered when replying or
// forwarding), statuses, responses and text templates, kept by the organisation
// (/api/{organisationId}/mail-templates/...) or by a project (/api/{organisationId}/{projectId}/mail-templates/
// ...). Entries are inserted with the id the client made (409 when it is taken); every change needs
// can_manage_tools where the entry lives.

#include "tools/mail_templates.hpp"

#include <algorithm>
#include <cctype>
#include <set>

#include "core/http_error.hpp"
#include "core/json_reply.hpp"
#include "core/module.hpp"
#include "core/plain_text.hpp"
#include "core/random_values.hpp"
#include "core/request_context.hpp"
#include "core/tool_template_entries.hpp"
#include "tools/template_list_routes.hpp"

namespace mavoli::service::tools::mail_templates {

using nlohmann::json;

namespace {

// Text templates keep their mail types as JSON text in mail_type_ids, where NULL stands for every
// type, so no foreign key covers that list. Custom fields and reply types are rows that point at
// the type and are declared to go with it.
void create_mail_settings_tables(Connection& db) {
  db.exec(R"sql(
CREATE TABLE mail_text_templates (
  id TEXT PRIMARY KEY,
  organisation_id TEXT NOT NULL REFERENCES organisations (id) ON DELETE CASCADE,
  project_id TEXT REFERENCES projects (id) ON DELETE CASCADE,
  name TEXT NOT NULL,
  description TEXT,
  content TEXT NOT NULL,
  mail_type_ids TEXT,
  created_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now'))
);
CREATE INDEX mail_text_templates_by_owner ON mail_text_templates (organisation_id, project_id);

CREATE TABLE mail_type_custom_fields (
  id TEXT PRIMARY KEY,
  mail_type_id TEXT NOT NULL REFERENCES tool_template_entries (id) ON DELETE CASCADE,
  name TEXT NOT NULL,
  field_type TEXT NOT NULL CHECK (field_type IN ('text', 'number', 'currency', 'date')),
  required INTEGER NOT NULL DEFAULT 0,
  position INTEGER NOT NULL DEFAULT 0,
  created_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now'))
);
CREATE INDEX mail_type_custom_fields_by_type ON mail_type_custom_fields (mail_type_id);

-- The types offered when replying to or forwarding a mail of mail_type_id; none means every type.
CREATE TABLE mail_reply_types (
  mail_type_id TEXT NOT NULL REFERENCES tool_template_entries (id) ON DELETE CASCADE,
  allowed_mail_type_id TEXT NOT NULL REFERENCES tool_template_entries (id) ON DELETE CASCADE,
  PRIMARY KEY (mail_type_id, allowed_mail_type_id)
);
)sql");
}

const std::vector<Migration> kMigrations = {{1, "mail settings", create_mail_settings_tables}};

using template_lists::ListRoutes;

// The views point at string literals, and routes carries the names the shared template_lists code
// works with. The route handlers keep pointers to these objects, so they have to outlive every
// request.
struct MailList {
  std::string_view path_kind;  // {base}/{kind}
  std::string_view path_list;  // defaults and activation paths
  ListRoutes routes;
};

// The first name in each routes group is the list name stored on the entries; owned_entry and the
// custom-field code compare against it, so "mail_types" here has to match the literals used
// further down.
constexpr MailList kLists[] = {
    {"types", "mail-types", {"mail_types", "mailTypes", "mailTypeId", "mailType"}},
    {"statuses", "mail-statuses", {"mail_statuses", "mailStatuses", "mailStatusId", "mailStatus"}},
    {"responses", "mail-responses", {"mail_responses", "mailResponses", "mailResponseId", "mailResponse"}},
};

// The owner a route's base names: the organisation, or the project of the organisation.
EntryOwner owner_of(Request& request, bool project) {
  // A set project_id marks a project as owner and nullopt marks the organisation itself; the
  // lookups below rely on that difference.
  if (project) return {request.project().organisation_id, request.project().id};
  return {request.organisation().id, std::nullopt};
}

// Both parts have to match exactly. For a project P of organisation O, an entry held by O itself
// has no project_id and so does not count as owned by P, which keeps project routes from changing
// the organisation's entries.
bool owned_by(const TemplateEntry& entry, const EntryOwner& owner) {
  return entry.organisation_id == owner.organisation_id && entry.project_id == owner.project_id;
}

// An unknown id, an entry of another list and an entry of another owner all give the same 404. The
// list test matters because types, statuses and responses are found through the same lookup: a
// status id sent to the types route must not match.
TemplateEntry owned_entry(Request& request, bool project, std::string_view list, const std::string& id) {
  auto entry = find_template_entry(request.db(), id);
  if (!entry || entry->list != list || !owned_by(*entry, owner_of(request, project)))
    throw HttpError(404, "Entry not found");
  return *entry;
}

// ---- types, statuses and responses

void add_entry(Request& request, const MailList& list, bool project) {
  const auto body = request.json();
  const auto owner = owner_of(request, project);
  // The result of find_template_list is dereferenced without a test, so each list name in kLists
  // has to be one that function knows.
  auto entry = new_entry_from_body(body, *find_template_list(list.routes.list), owner);
  insert_template_entry(request.db(), entry);
  reply_success(request.response(), {{std::string(list.routes.entry), template_entry_json(entry)}}, 201);
}

void edit_entry(Request& request, const MailList& list, bool project) {
  // Ownership is settled before the body is applied, and the reply is rendered from this local
  // entry rather than from a fresh read.
  auto entry = owned_entry(request, project, list.routes.list, request.param("id"));
  update_entry_from_body(request.db(), entry, request.json());
  const auto message =
      list.routes.list == "mail_types" ? "Mail type updated successfully for all future mail items" : "Updated";
  reply_success(request.response(), {{std::string(list.routes.entry), template_entry_json(entry)}, {"message", message}});
}

void delete_entry(Request& request, const MailList& list, bool project) {
  // Loading the entry through owned_entry confines the deletion to the owner named by the base and
  // turns a missing id into a 404.
  const auto entry = owned_entry(request, project, list.routes.list, request.param("id"));
  delete_template_entry(request.db(), entry);
  reply_success(request.response());
}

// ---- text templates

std::optional<std::string> join_ids(const std::optional<std::vector<std::string>>& ids) {
  // No list becomes SQL NULL, while two ids are stored as text like ["a","b"], which
  // text_template_json parses back into an array.
  if (!ids) return std::nullopt;
  return json(*ids).dump();
}

json text_template_json(const Statement& row) {
  json out = {{"id", row.text("id")},
              {"name", row.text("name")},
              {"description", row.is_null("description") ? json(nullptr) : json(row.text("description"))},
              {"content", row.text("content")},
              {"mailTypeIds", row.is_null("mail_type_ids") ? json(nullptr)
                                                           : json::parse(row.text("mail_type_ids"))},
              {"createdAt", row.text("created_at")}};
  // Exactly one of the two owner keys is written, so a client can tell from the key whether the
  // template is the organisation's or a project's, although the row holds organisation_id in both
  // cases.
  if (row.is_null("project_id")) {
    out["organisationId"] = row.text("organisation_id");
  } else {
    out["projectId"] = row.text("project_id");
  }
  return out;
}

// The mail types a text template may name: types the owner can use (a project's own and its organisation's).
std::optional<std::vector<std::string>> checked_mail_type_ids(Connection& db, const JsonBody& body,
                                                              const EntryOwner& owner) {
  // A missing key and an explicit null both give nullopt here. A caller that has to tell them
  // apart, as edit_text_template does, tests for the key before calling.
  const auto* given = body.json().contains("mailTypeIds") ? &body.json()["mailTypeIds"] : nullptr;
  if (given == nullptr || given->is_null()) return std::nullopt;
  if (!given->is_array()) throw HttpError(400, "mailTypeIds must be a list or null");
  std::vector<std::string> ids;
  for (const auto& id : *given) {
    if (!id.is_string()) throw HttpError(400, "mailTypeIds must be a list of ids");
    const auto entry = find_template_entry(db, id.get<std::string>());
    // With owner project P, a type with no project or with project P passes and one of project Q
    // fails. With the organisation as owner, project_id is nullopt, so a type of any project
    // fails.
    const bool usable = entry && entry->list == "mail_types" && entry->organisation_id == owner.organisation_id &&
                        (!entry->project_id || entry->project_id == owner.project_id);
    if (!usable) throw HttpError(400, "Unknown mail type in mailTypeIds");
    // Duplicates are dropped and the first occurrence keeps its place: a, b, a is stored as a, b.
    if (std::find(ids.begin(), ids.end(), entry->id) == ids.end()) ids.push_back(entry->id);
  }
  if (ids.empty()) return std::nullopt;  // none chosen: every type
  return ids;
}

// Text that is absent or only whitespace is refused with the caller's message. The text is
// returned as sent, with outer spaces kept, so callers that want them gone trim it themselves.
std::string required_text(const JsonBody& body, std::string_view field, std::size_t max, const char* missing) {
  const auto text = body.optional_string(field, max);
  if (!text || text->find_first_not_of(" \t\r\n") == std::string::npos) throw HttpError(400, missing);
  return *text;
}

json find_text_template(Connection& db, const std::string& id, const EntryOwner& owner) {
  // IS is used for project_id because it matches NULL with NULL, which = does not: with no project
  // bound, only the organisation's own rows are found. Callers also use this lookup as their
  // ownership check, through its 404.
  auto row = db.prepare("SELECT * FROM mail_text_templates WHERE id = ?1 AND organisation_id = ?2 AND project_id IS ?3");
  row.bind_all(id, owner.organisation_id, owner.project_id);
  if (!row.step()) throw HttpError(404, "Text template not found");
  return text_template_json(row);
}

void add_text_template(Request& request, bool project) {
  const auto body = request.json();
  const auto owner = owner_of(request, project);
  auto& db = request.db();
  const auto id = body.optional_string("id", 64).value_or(random_uuid());
  const auto name = required_text(body, "name", 200, "Name is required");
  const auto content = required_text(body, "content", 50000, "Content is required");
  const auto type_ids = checked_mail_type_ids(db, body, owner);
  // The id check, the insert and the read-back share one transaction, and a throw on the way
  // leaves before the commit.
  Transaction transaction(db);
  // The id is the primary key of the whole table, so it is looked up without regard to owner: an
  // id used by another project or organisation is a 409 too.
  auto taken = db.prepare("SELECT 1 FROM mail_text_templates WHERE id = ?1");
  taken.bind_all(id);
  if (taken.step()) throw HttpError(409, "A text template with this id already exists");
  db.prepare(
        "INSERT INTO mail_text_templates (id, organisation_id, project_id, name, description, content, "
        "mail_type_ids) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)")
      .bind_all(id, owner.organisation_id, owner.project_id, name, body.optional_string("description", 2000),
                content, join_ids(type_ids))
      .run();
  // The row is read back because created_at is filled in by the database and the reply includes
  // it.
  auto created = find_text_template(db, id, owner);
  transaction.commit();
  reply_success(request.response(), {{"textTemplate", created}}, 201);
}

void edit_text_template(Request& request, bool project) {
  const auto body = request.json();
  const auto owner = owner_of(request, project);
  auto& db = request.db();
  const auto id = request.param("id");
  // This gives the values to keep for fields the body leaves out. It also proves that the template
  // belongs to this owner, which is why the UPDATE below can select by id alone.
  auto current = find_text_template(db, id, owner);
  const auto name = body.has("name") ? required_text(body, "name", 200, "Name is required")
                                     : current["name"].get<std::string>();
  const auto content = body.has("content") ? required_text(body, "content", 50000, "Content is required")
                                           : current["content"].get<std::string>();
  auto description = current["description"].is_null() ? std::optional<std::string>()
                                                       : current["description"].get<std::string>();
  // The JSON is asked for the key itself, so a field sent as null counts as given. For mailTypeIds
  // that makes a difference: null or an empty list resets the template to every type, while
  // leaving the key out keeps the stored list.
  if (body.json().contains("description")) description = body.optional_string("description", 2000);
  auto type_ids = current["mailTypeIds"].is_null()
                      ? std::optional<std::vector<std::string>>()
                      : current["mailTypeIds"].get<std::vector<std::string>>();
  if (body.json().contains("mailTypeIds")) type_ids = checked_mail_type_ids(db, body, owner);
  db.prepare("UPDATE mail_text_templates SET name = ?1, description = ?2, content = ?3, mail_type_ids = ?4 WHERE id = ?5")
      .bind_all(name, description, content, join_ids(type_ids), id)
      .run();
  reply_success(request.response(), {{"textTemplate", find_text_template(db, id, owner)}});
}

void delete_text_template(Request& request, bool project) {
  const auto owner = owner_of(request, project);
  auto& db = request.db();
  const auto id = request.param("id");
  // Called only for its 404; the DELETE that follows names the id without the owner.
  find_text_template(db, id, owner);
  db.prepare("DELETE FROM mail_text_templates WHERE id = ?1").bind_all(id).run();
  reply_success(request.response());
}

// ---- custom fields

// The mail type of a custom-field route, which the caller must be able to see; `manage` also asks for
// can_manage_tools where the type lives.
TemplateEntry mail_type_of(Request& request, bool manage) {
  // The custom-field paths name no organisation or project, and their routes declare no scope or
  // permission. The type is therefore loaded first, and its own owner decides what the caller is
  // held to.
  const auto entry = find_template_entry(request.db(), request.param("typeId"));
  if (!entry || entry->list != "mail_types") throw HttpError(404, "Mail type not found");
  const auto& context = request.user();
  if (manage) {
    // For changes the decision is left to this call, which has to throw to stop the request. For
    // reading, a type whose project or organisation is not in the caller's context gets the same
    // 404 as an unknown id.
    require_may_manage_entry(context, *entry);
  } else if (entry->project_id ? context.project(*entry->project_id) == nullptr
                               : context.organisation(entry->organisation_id) == nullptr) {
    throw HttpError(404, "Mail type not found");
  }
  return *entry;
}

// These are the values the CHECK on mail_type_custom_fields.field_type accepts. A new kind needs a
// migration as well as an entry here, or the insert fails in the database.
const std::vector<std::string_view> kFieldTypes = {"text", "number", "currency", "date"};

// SQLite keeps required as an integer, so it is turned into a JSON boolean here; edit_custom_field
// reads it back as a bool.
json custom_field_json(const Statement& row) {
  return {{"id", row.text("id")},
          {"mailTypeId", row.text("mail_type_id")},
          {"name", row.text("name")},
          {"fieldType", row.text("field_type")},
          {"required", row.integer("required") != 0},
          {"position", row.integer("position")}};
}

json custom_fields_json(Connection& db, const std::string& type_id) {
  // Fields with the same position are ordered by name.
  auto rows = db.prepare("SELECT * FROM mail_type_custom_fields WHERE mail_type_id = ?1 ORDER BY position, name");
  rows.bind_all(type_id);
  json out = json::array();
  while (rows.step()) out.push_back(custom_field_json(rows));
  return out;
}

json custom_field(Connection& db, const std::string& type_id, const std::string& field_id) {
  // Both ids have to match, so a field reached through the path of another type is a 404. The edit
  // and delete handlers depend on this, since their statements use the field id alone.
  auto row = db.prepare("SELECT * FROM mail_type_custom_fields WHERE id = ?1 AND mail_type_id = ?2");
  row.bind_all(field_id, type_id);
  if (!row.step()) throw HttpError(404, "Custom field not found");
  return custom_field_json(row);
}

std::string field_name(const JsonBody& body) {
  return required_text(body, "name", 200, "Field name is required");
}

std::string field_type(const JsonBody& body) {
  auto type = body.require_string("fieldType", 32);
  // Case is folded before the comparison, so "Date" is accepted and stored as "date". The lambda
  // takes unsigned char because std::tolower is undefined for negative char values.
  std::transform(type.begin(), type.end(), type.begin(), [](unsigned char c) { return std::tolower(c); });
  if (std::find(kFieldTypes.begin(), kFieldTypes.end(), type) == kFieldTypes.end())
    throw HttpError(400, "fieldType must be one of text, number, currency, date");
  return type;
}

void list_custom_fields(Request& request) {
  const auto type = mail_type_of(request, false);
  reply_success(request.response(), {{"customFields", custom_fields_json(request.db(), type.id)}});
}

void add_custom_field(Request& request) {
  const auto type = mail_type_of(request, true);
  const auto body = request.json();
  auto& db = request.db();
  const auto id = body.optional_string("id", 64).value_or(random_uuid());
  // The blank check inside field_name runs before trimming, so the trimmed name still holds at
  // least one character.
  const auto name = trimmed(field_name(body));
  const auto kind = field_type(body);
  const bool required = body.optional_bool("required").value_or(false);
  // Keeps the id check, the choice of position and the insert together, so the position is worked
  // out from the same state the row is added to.
  Transaction transaction(db);
  auto taken = db.prepare("SELECT 1 FROM mail_type_custom_fields WHERE id = ?1");
  taken.bind_all(id);
  if (taken.step()) throw HttpError(409, "A custom field with this id already exists");
  // A new field goes last: positions 0, 1 and 4 give 5. With no fields MAX is NULL, so the sum is
  // NULL and COALESCE gives 0. Gaps left by deleted fields are not closed.
  auto next = db.prepare("SELECT COALESCE(MAX(position) + 1, 0) FROM mail_type_custom_fields WHERE mail_type_id = ?1");
  next.bind_all(type.id);
  // An aggregate without GROUP BY yields one row even when nothing matches, so the result of the
  // step needs no test. The statement has to stay on that row until next.integer(0) is read for
  // the insert.
  next.step();
  db.prepare(
        "INSERT INTO mail_type_custom_fields (id, mail_type_id, name, field_type, required, position) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6)")
      .bind_all(id, type.id, name, kind, required, next.integer(0))
      .run();
  auto created = custom_field(db, type.id, id);
  transaction.commit();
  reply_success(request.response(), {{"customField", created}, {"message", "Custom field created"}}, 201);
}

void edit_custom_field(Request& request) {
  const auto type = mail_type_of(request, true);
  const auto body = request.json();
  auto& db = request.db();
  const auto id = request.param("fieldId");
  // Supplies the values for fields left out of the body and gives a 404 when the field is not one
  // of this type. The position is never changed here.
  auto current = custom_field(db, type.id, id);
  const auto name = body.has("name") ? trimmed(field_name(body)) : current["name"].get<std::string>();
  const auto kind = body.has("fieldType") ? field_type(body) : current["fieldType"].get<std::string>();
  const bool required = body.optional_bool("required").value_or(current["required"].get<bool>());
  db.prepare("UPDATE mail_type_custom_fields SET name = ?1, field_type = ?2, required = ?3 WHERE id = ?4")
      .bind_all(name, kind, required, id)
      .run();
  reply_success(request.response(), {{"customField", custom_field(db, type.id, id)}, {"message", "Custom field updated"}});
}

void delete_custom_field(Request& request) {
  const auto type = mail_type_of(request, true);
  auto& db = request.db();
  const auto id = request.param("fieldId");
  // Called only for its 404, before the delete by id alone.
  custom_field(db, type.id, id);
  db.prepare("DELETE FROM mail_type_custom_fields WHERE id = ?1").bind_all(id).run();
  reply_success(request.response(), {{"message", "Custom field deleted"}});
}

// ---- counts and reply types

// The mail types a base shows: the organisation's own, or a project's own and its organisation's.
std::vector<TemplateEntry> visible_mail_types(Connection& db, const EntryOwner& owner) {
  // The organisation's types come first and the project's own are appended, each group in the
  // order owned_entries returns it.
  auto types = owned_entries(db, owner.organisation_id, std::nullopt, "mail_types");
  if (owner.project_id) {
    auto own = owned_entries(db, owner.organisation_id, owner.project_id, "mail_types");
    types.insert(types.end(), own.begin(), own.end());
  }
  return types;
}

// The table name is joined into the SQL because a table name cannot be a bound parameter. It has
// to stay a literal chosen in declare_base, never a value from a request, and the table needs a
// mail_type_id column.
void counts(Request& request, bool project, const char* table) {
  auto& db = request.db();
  auto count = db.prepare(std::string("SELECT count(*) FROM ") + table + " WHERE mail_type_id = ?1");
  json out = json::object();
  for (const auto& type : visible_mail_types(db, owner_of(request, project))) {
    // One prepared statement serves all the types, so it is reset before each new binding. A type
    // without rows still gets an entry: with two fields on A and none on B the result is A: 2, B:
    // 0.
    count.reset();
    count.bind_all(type.id);
    count.step();
    out[type.id] = count.integer(0);
  }
  reply_success(request.response(), {{"counts", out}});
}

// Searches only what the base can see, so through the organisation's base a project's type is a
// 404, while a project's base also finds the organisation's types.
TemplateEntry visible_mail_type(Request& request, bool project, const std::string& id) {
  const auto owner = owner_of(request, project);
  for (auto& type : visible_mail_types(request.db(), owner)) {
    if (type.id == id) return type;
  }
  throw HttpError(404, "Mail type not found");
}

json allowed_types_json(Connection& db, const std::string& type_id) {
  auto rows = db.prepare("SELECT allowed_mail_type_id FROM mail_reply_types WHERE mail_type_id = ?1");
  rows.bind_all(type_id);
  json out = json::array();
  while (rows.step()) {
    // Each stored id is resolved to its full entry, and an id that no longer resolves is left out
    // of the array.
    if (auto entry = find_template_entry(db, rows.text(0))) out.push_back(template_entry_json(*entry));
  }
  return out;
}

void reply_types(Request& request, bool project) {
  const auto type = visible_mail_type(request, project, request.param("typeId"));
  const auto allowed = allowed_types_json(request.db(), type.id);
  json ids = json::array();
  // The ids are taken from the array just built, so both parts of the reply hold the same types in
  // the same order.
  for (const auto& entry : allowed) ids.push_back(entry["id"]);
  reply_success(request.response(), {{"allowedTypes", allowed}, {"allowedMailTypeIds", ids}});
}

// Replaces the list (an empty list allows every type). The type itself must belong to the base's owner.
void set_reply_types(Request& request, bool project) {
  // Stricter than reply_types, which accepts any visible type: a project can read the reply types
  // of an organisation's type but cannot replace them through its own base.
  const auto type = owned_entry(request, project, "mail_types", request.param("typeId"));
  const auto body = request.json();
  const auto& given = body.require_array("allowedMailTypeIds");
  auto& db = request.db();
  const auto owner = owner_of(request, project);
  // The allowed types may be any the base can see, so a project's type can offer the
  // organisation's types, and a type can list itself.
  std::set<std::string> usable;
  for (const auto& entry : visible_mail_types(db, owner)) usable.insert(entry.id);
  // A set folds repeated ids together. Sending the same id twice would otherwise insert the same
  // pair twice and break the table's primary key.
  std::set<std::string> ids;
  for (const auto& id : given) {
    // The whole list is checked before anything is deleted, so a bad id gives a 400 and leaves the
    // stored list as it was. The type test comes first because get<std::string>() throws on a
    // value that is not a string.
    if (!id.is_string() || !usable.contains(id.get<std::string>()))
      throw HttpError(400, "Unknown mail type in allowedMailTypeIds");
    ids.insert(id.get<std::string>());
  }
  // The delete and the inserts commit together, so a failed insert does not leave the type with an
  // empty list, which would mean that every type is allowed.
  Transaction transaction(db);
  db.prepare("DELETE FROM mail_reply_types WHERE mail_type_id = ?1").bind_all(type.id).run();
  auto insert = db.prepare("INSERT INTO mail_reply_types (mail_type_id, allowed_mail_type_id) VALUES (?1, ?2)");
  for (const auto& id : ids) {
    insert.reset();
    insert.bind_all(type.id, id).run();
  }
  transaction.commit();
  reply_success(request.response(),
                {{"allowedTypes", allowed_types_json(db, type.id)}, {"message", "Reply types updated"}});
}

// ---- the project's mail settings page

void project_mail_templates(Request& request) {
  auto& db = request.db();
  const auto& project = request.project();
  json answer = {{"hasOrgTemplates", organisation_has_templates(db, project.organisation_id, "mail")},
                 {"hasToolSettings", has_tool_settings(db, project.id, "mail")}};
  // The answer object is handed to each call so that the three lists land beside the flags set
  // above.
  for (const auto& list : kLists) template_lists::add_project_lists(db, project, list.routes, answer);
  // The project's own text templates and the organisation's are sent under separate keys rather
  // than merged.
  answer["mailTextTemplates"] = text_templates_json(db, project.organisation_id, project.id);
  answer["orgMailTextTemplates"] = text_templates_json(db, project.organisation_id, std::nullopt);
  reply_success(request.response(), answer);
}

void declare_base(RouteTable& routes, bool project) {
  const std::string base =
      project ? "/api/{organisationId}/{projectId}/mail-templates" : "/api/{organisationId}/mail-templates";
  const auto scope = project ? Scope::Project : Scope::Organisation;
  // The two helpers capture by reference because they are used only inside this function. The
  // handlers they register run later, so those capture project by value and a pointer into kLists,
  // which has static storage.
  const auto write = [&](std::string method, std::string path, Handler handler) {
    routes.add({.method = std::move(method), .path = base + path, .scope = scope,
                .permission = "can_manage_tools", .writes = true, .handler = std::move(handler)});
  };
  // Read routes carry the scope but ask for no permission, unlike the write routes above.
  const auto read = [&](std::string path, Handler handler) {
    routes.add({.method = "GET", .path = base + path, .scope = scope, .handler = std::move(handler)});
  };
  for (const auto& list : kLists) {
    const auto* l = &list;
    const std::string kind(list.path_kind);
    write("POST", "/" + kind, [l, project](Request& r) { add_entry(r, *l, project); });
    write("PUT", "/" + kind + "/{id}", [l, project](Request& r) { edit_entry(r, *l, project); });
    write("DELETE", "/" + kind + "/{id}", [l, project](Request& r) { delete_entry(r, *l, project); });
  }
  write("POST", "/text-templates", [project](Request& r) { add_text_template(r, project); });
  write("PUT", "/text-templates/{id}", [project](Request& r) { edit_text_template(r, project); });
  write("DELETE", "/text-templates/{id}", [project](Request& r) { delete_text_template(r, project); });
  read("/custom-fields-counts", [project](Request& r) { counts(r, project, "mail_type_custom_fields"); });
  read("/reply-types-counts", [project](Request& r) { counts(r, project, "mail_reply_types"); });
  read("/reply-types/{typeId}", [project](Request& r) { reply_types(r, project); });
  write("POST", "/reply-types/{typeId}", [project](Request& r) { set_reply_types(r, project); });
}

// The base is declared once for the organisation and once for projects. The custom-field routes
// leave scope and permission unset, since mail_type_of works out both from the type in the path.
void declare_routes(RouteTable& routes) {
  declare_base(routes, false);
  declare_base(routes, true);
  const std::string fields = "/api/mail/mail-types/{typeId}/custom-fields";
  routes.add({.method = "GET", .path = fields, .handler = list_custom_fields});
  routes.add({.method = "POST", .path = fields, .writes = true, .handler = add_custom_field});
  routes.add({.method = "PUT", .path = fields + "/{fieldId}", .writes = true, .handler = edit_custom_field});
  routes.add({.method = "DELETE", .path = fields + "/{fieldId}", .writes = true, .handler = delete_custom_field});
  for (const auto& list : kLists) {
    const auto* l = &list;
    // The path holds no organisation here, so the route takes it from the body. Passing nullopt as
    // the project makes the defaults the organisation's own.
    routes.add({.method = "POST",
                .path = "/api/mail/templates/" + std::string(list.path_list) + "/defaults",
                .scope = Scope::Organisation,
                .permission = "can_manage_tools",
                .writes = true,
                .organisation_id = IdSource::body("organisationId"),
                .handler = [l](Request& r) { template_lists::create_defaults(r, l->routes, std::nullopt); }});
    routes.add({.method = "POST",
                .path = "/api/projects/{projectId}/mail/templates/" + std::string(list.path_list) + "/defaults",
                .scope = Scope::Project,
                .permission = "can_manage_tools",
                .writes = true,
                .handler = [l](Request& r) {
                  // Runs before create_defaults, so a throw here means nothing is created.
                  template_lists::require_body_organisation_of_project(r);
                  template_lists::create_defaults(r, l->routes, r.project().id);
                }});
    // The project comes from the body, and the scope and permission of the route apply to that
    // project.
    routes.add({.method = "POST",
                .path = "/api/mail/" + std::string(list.path_list) + "/activate",
                .scope = Scope::Project,
                .permission = "can_manage_tools",
                .writes = true,
                .project_id = IdSource::body("projectId"),
                .handler = [l](Request& r) { template_lists::switch_entry(r, l->routes); }});
  }
  routes.add({.method = "GET", .path = "/api/project/{organisationId}/{projectId}/tools/mail-templates",
              .scope = Scope::Project, .handler = project_mail_templates});
}

// Constructing this object registers the module during static initialisation. Objects in one
// source file are initialised in the order they are defined, so kMigrations has to stay above it.
const ModuleRegistration registered{
    {.name = "mail_templates", .migrations = kMigrations, .routes = declare_routes}};

}  // namespace

// Without a project_id only the organisation's own templates are returned, because IS matches NULL
// with NULL; the two groups are never mixed. Ordering by id after name keeps templates with equal
// names in a stable order.
json text_templates_json(Connection& db, std::string_view organisation_id,
                         const std::optional<std::string>& project_id) {
  auto rows = db.prepare(
      "SELECT * FROM mail_text_templates WHERE organisation_id = ?1 AND project_id IS ?2 ORDER BY name, id");
  rows.bind_all(organisation_id, project_id);
  json out = json::array();
  while (rows.step()) out.push_back(text_template_json(rows));
  return out;
}

}  // namespace mavoli::service::tools::mail_templates
