/*
 * Manages the named choices, such as types and statuses, that the tools offer, stored in
 * tool_template_entries. An entry without project_id belongs to the organisation and reaches a
 * project through a row in project_template_activations; one with project_id belongs to that
 * project alone. The kLists table says which lists a tool has and which of them carry a style or a
 * prefix, and the JSON output, the body parsing and the settings checks consult it. The functions
 * that write do not check permissions themselves, so callers need require_entry_owner or
 * require_may_manage_entry first.
 */
#include "tool_template_entries.hpp"

#include <array>
#include <span>

#include "administrator_checks.hpp"
#include "http_error.hpp"
#include "plain_text.hpp"
#include "random_values.hpp"

namespace mavoli::service {

using nlohmann::json;

namespace {

// The two flags are has_prefix and required, in that order: mail_types has both, mail_responses
// neither. A list added here also needs a branch in defaults_of, or create_default_entries makes
// nothing for it.
constexpr std::array kLists = {
    TemplateList{"document_types", "documents", "", false, true, "document type"},
    TemplateList{"document_statuses", "documents", "documentStatusStyle", false, true, "document status"},
    TemplateList{"document_disciplines", "documents", "", false, false, "document discipline"},
    TemplateList{"mail_types", "mail", "", true, true, "mail type"},
    TemplateList{"mail_statuses", "mail", "mailStatusStyle", false, true, "mail status"},
    TemplateList{"mail_responses", "mail", "", false, false, "mail response"},
    TemplateList{"contract_types", "contracts", "", false, true, "contract type"},
    TemplateList{"contract_statuses", "contracts", "", false, true, "contract status"},
    TemplateList{"procurement_statuses", "procurement", "", false, true, "procurement status"},
    TemplateList{"procurement_categories", "procurement", "", false, false, "procurement category"},
};

struct DefaultEntry {
  std::string_view name;
  std::string_view description;  // empty for none
  std::string_view style;        // badge style of statuses; empty for none
  std::string_view prefix;       // reference prefix of mail types; empty for none
};

// The order of the rows becomes their position: in an empty list RFI gets 0, Instruction 1, Notice
// 2 and General Correspondence 3. The same holds for the other default tables.
constexpr DefaultEntry kMailTypes[] = {
    {"RFI", "Request for information", "", "RFI"},
    {"Instruction", "Site or contract instruction", "", "SI"},
    {"Notice", "Formal notice under the contract", "", "NOT"},
    {"General Correspondence", "Correspondence that fits no other type", "", "GEN"},
};
// Styles in these tables do not pass through optional_enum, so keep them to the values in
// template_styles().
constexpr DefaultEntry kMailStatuses[] = {
    {"Open", "Awaiting a response", "default", ""},
    {"For Review", "Being reviewed before a response", "warning", ""},
    {"Closed", "Answered or no longer needed", "secondary", ""},
};
constexpr DefaultEntry kMailResponses[] = {
    {"Approved", "", "", ""},
    {"Approved with Comments", "", "", ""},
    {"Rejected", "", "", ""},
    {"Noted", "", "", ""},
};
constexpr DefaultEntry kDocumentTypes[] = {
    {"Drawing", "", "", ""},  {"Specification", "", "", ""}, {"Report", "", "", ""},
    {"Schedule", "", "", ""}, {"Certificate", "", "", ""},
};
constexpr DefaultEntry kDocumentStatuses[] = {
    {"For Information", "", "default", ""},
    {"For Review", "", "warning", ""},
    {"Approved", "", "success", ""},
    {"Superseded", "", "secondary", ""},
};
constexpr DefaultEntry kDocumentDisciplines[] = {
    {"Architecture", "", "", ""}, {"Structural", "", "", ""}, {"Civil", "", "", ""},
    {"Mechanical", "", "", ""},   {"Electrical", "", "", ""}, {"Hydraulic", "", "", ""},
};
constexpr DefaultEntry kContractTypes[] = {
    {"Subcontract", "", "", ""},
    {"Supply", "", "", ""},
    {"Consultancy", "", "", ""},
};
constexpr DefaultEntry kContractStatuses[] = {
    {"Draft", "", "", ""},
    {"Active", "", "", ""},
    {"Complete", "", "", ""},
};
constexpr DefaultEntry kProcurementStatuses[] = {
    {"Draft", "", "", ""},
    {"Tendering", "", "", ""},
    {"Awarded", "", "", ""},
};
constexpr DefaultEntry kProcurementCategories[] = {
    {"Trade", "", "", ""},
    {"Supply", "", "", ""},
    {"Services", "", "", ""},
};

// An unknown list gives an empty span. The spans point at constants that last for the whole
// program, so they can be kept without copying.
std::span<const DefaultEntry> defaults_of(std::string_view list) {
  if (list == "mail_types") return kMailTypes;
  if (list == "mail_statuses") return kMailStatuses;
  if (list == "mail_responses") return kMailResponses;
  if (list == "document_types") return kDocumentTypes;
  if (list == "document_statuses") return kDocumentStatuses;
  if (list == "document_disciplines") return kDocumentDisciplines;
  if (list == "contract_types") return kContractTypes;
  if (list == "contract_statuses") return kContractStatuses;
  if (list == "procurement_statuses") return kProcurementStatuses;
  if (list == "procurement_categories") return kProcurementCategories;
  return {};
}

// Turns the empty strings of the default tables into missing values, so that the database stores
// NULL for them.
std::optional<std::string> non_empty(std::string_view text) {
  if (text.empty()) return std::nullopt;
  return std::string(text);
}

// read_entry takes these by position, 0 to 9. project_choice_entries spells out the same columns
// in the same order with an `e.` prefix, so the three have to change together.
constexpr std::string_view kColumns =
    "id, organisation_id, project_id, list, name, description, style, prefix, position, created_at";

TemplateEntry read_entry(const Statement& row) {
  return {row.text(0),          row.text(1),          row.optional_text(2), row.text(3),    row.text(4),
          row.optional_text(5), row.optional_text(6), row.optional_text(7), row.integer(8), row.text(9)};
}

std::vector<TemplateEntry> read_entries(Statement& rows) {
  std::vector<TemplateEntry> entries;
  while (rows.step()) entries.push_back(read_entry(rows));
  return entries;
}

// `where` becomes part of the SQL text and must be fixed in the code, with its values bound
// afterwards. Name and id settle ties in position, so the order is the same on each read.
std::string select_from(std::string_view where) {
  return "SELECT " + std::string(kColumns) + " FROM tool_template_entries WHERE " + std::string(where) +
         " ORDER BY position, name, id";
}

}  // namespace

std::span<const TemplateList> template_lists() {
  return kLists;
}

// The pointer leads into kLists, so it stays valid and must not be freed; null means the list is
// unknown.
const TemplateList* find_template_list(std::string_view list) {
  for (const auto& known : kLists) {
    if (known.list == list) return &known;
  }
  return nullptr;
}

std::vector<const TemplateList*> lists_of_tool(std::string_view tool) {
  std::vector<const TemplateList*> lists;
  for (const auto& known : kLists) {
    if (known.tool == tool) lists.push_back(&known);
  }
  return lists;
}

// Built on the first call and shared after that, so callers may hold on to the reference.
const std::vector<std::string_view>& template_styles() {
  static const std::vector<std::string_view> styles = {"default", "secondary", "destructive",
                                                       "warning", "success",   "outline"};
  return styles;
}

std::optional<TemplateEntry> find_template_entry(Connection& db, std::string_view id) {
  auto row = db.prepare("SELECT " + std::string(kColumns) + " FROM tool_template_entries WHERE id = ?1");
  row.bind_all(id);
  if (!row.step()) return std::nullopt;
  return read_entry(row);
}

// The optional parts are left out, not set to null: "isActive" appears only when `is_active` has a
// value, and "level" only when asked for.
json template_entry_json(const TemplateEntry& entry, std::optional<bool> is_active, bool with_level) {
  json out = {{"id", entry.id},
              {"name", entry.name},
              {"description", entry.description ? json(*entry.description) : json(nullptr)},
              {"createdAt", entry.created_at}};
  // Exactly one owner key is written. A project's entry shows its projectId alone, although it
  // carries an organisation_id as well.
  if (entry.project_id) {
    out["projectId"] = *entry.project_id;
  } else {
    out["organisationId"] = entry.organisation_id;
  }
  if (const auto* list = find_template_list(entry.list)) {
    // The key depends on the list, for example "mailStatusStyle" for mail_statuses, and a missing
    // style is shown as "default". Lists without a style or prefix leave these keys out.
    if (!list->style_field.empty()) out[std::string(list->style_field)] = entry.style.value_or("default");
    if (list->has_prefix) out["mailTypePrefix"] = entry.prefix ? json(*entry.prefix) : json(nullptr);
  }
  if (is_active) out["isActive"] = *is_active;
  if (with_level) out["level"] = entry.project_id ? "project" : "organisation";
  return out;
}

std::vector<TemplateEntry> owned_entries(Connection& db, std::string_view organisation_id,
                                         const std::optional<std::string>& project_id, std::string_view list) {
  // Two queries are needed because `project_id = NULL` matches no row in SQL. Without a project
  // only the organisation's own entries are returned, not those of its projects.
  if (project_id) {
    auto rows = db.prepare(select_from("organisation_id = ?1 AND project_id = ?2 AND list = ?3"));
    rows.bind_all(organisation_id, *project_id, list);
    return read_entries(rows);
  }
  auto rows = db.prepare(select_from("organisation_id = ?1 AND project_id IS NULL AND list = ?2"));
  rows.bind_all(organisation_id, list);
  return read_entries(rows);
}

json organisation_entries_for_project(Connection& db, std::string_view organisation_id,
                                      std::string_view project_id, std::string_view list) {
  // Prepared once and reset for each entry. It returns a row only when an activation exists, so
  // the result of step() is the isActive flag.
  auto active = db.prepare("SELECT 1 FROM project_template_activations WHERE project_id = ?1 AND entry_id = ?2");
  json out = json::array();
  for (const auto& entry : owned_entries(db, organisation_id, std::nullopt, list)) {
    active.reset();
    active.bind_all(project_id, entry.id);
    out.push_back(template_entry_json(entry, active.step()));
  }
  return out;
}

// Fills in `position` and `created_at` on the caller's entry. It opens a transaction of its own
// even when create_default_entries already has one open, so Transaction has to allow nesting.
void insert_template_entry(Connection& db, TemplateEntry& entry) {
  Transaction transaction(db);
  // new_entry_from_body takes the id from the request, so a clash is an ordinary client error and
  // gets a 409 instead of a database failure.
  if (find_template_entry(db, entry.id)) throw HttpError(409, "An entry with this id already exists");
  // Appends after the highest position: 0, 1 and 4 give 5. In an empty list MAX is NULL, so
  // COALESCE gives 0. `IS ?2` matches NULL as well as a value, so one query serves organisation
  // and project entries.
  auto next = db.prepare(
      "SELECT COALESCE(MAX(position) + 1, 0) FROM tool_template_entries WHERE organisation_id = ?1 AND "
      "project_id IS ?2 AND list = ?3");
  next.bind_all(entry.organisation_id, entry.project_id, entry.list);
  next.step();
  entry.position = next.integer(0);
  db.prepare(
        "INSERT INTO tool_template_entries (id, organisation_id, project_id, list, name, description, style, "
        "prefix, position) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)")
      .bind_all(entry.id, entry.organisation_id, entry.project_id, entry.list, entry.name, entry.description,
                entry.style, entry.prefix, entry.position)
      .run();
  // The database sets the time, so it is read back for the caller's copy.
  auto created = db.prepare("SELECT created_at FROM tool_template_entries WHERE id = ?1");
  created.bind_all(entry.id);
  if (created.step()) entry.created_at = created.text(0);
  transaction.commit();
}

std::vector<TemplateEntry> create_default_entries(Connection& db, std::string_view organisation_id,
                                                  const std::optional<std::string>& project_id,
                                                  std::string_view list) {
  // The outer transaction makes the set all or nothing: if the third insert fails, the first two
  // do not stay.
  Transaction transaction(db);
  std::vector<TemplateEntry> created;
  for (const auto& entry : defaults_of(list)) {
    TemplateEntry row{random_uuid(),           std::string(organisation_id), project_id,
                      std::string(list),       std::string(entry.name),      non_empty(entry.description),
                      non_empty(entry.style),  non_empty(entry.prefix),      0,
                      ""};
    // Called before the move into `created`, because it sets the row's position and creation time,
    // which start as placeholders.
    insert_template_entry(db, row);
    created.push_back(std::move(row));
  }
  transaction.commit();
  return created;
}

namespace {

constexpr std::size_t kMaxPrefixLength = 8;

std::string entry_name(const JsonBody& body) {
  auto name = trimmed(body.require_string("name", 200));
  if (name.empty()) throw HttpError(400, "Name is required");
  return name;
}

// A blank description counts as none. Any other is kept exactly as sent, unlike the name and the
// prefix, which are trimmed.
std::optional<std::string> entry_description(const JsonBody& body) {
  auto description = body.optional_string("description", 2000);
  if (description && trimmed(*description).empty()) return std::nullopt;
  return description;
}

std::optional<std::string> entry_prefix(const JsonBody& body) {
  // The wider bound of 64 applies to the text as sent and the limit of 8 only after trimming, so
  // "RFI" with ten spaces around it is accepted as RFI.
  auto prefix = body.optional_string("mailTypePrefix", 64);
  if (!prefix) return std::nullopt;
  *prefix = trimmed(*prefix);
  if (prefix->empty()) return std::nullopt;
  if (prefix->size() > kMaxPrefixLength) throw HttpError(400, "Prefix can be a maximum 8 characters");
  return prefix;
}

}  // namespace

// Builds the entry without storing it; insert_template_entry adds the position and the time. The
// owner comes from `owner`, which require_entry_owner produces, and not from the body, so a
// request cannot place an entry elsewhere through this function.
TemplateEntry new_entry_from_body(const JsonBody& body, const TemplateList& list, const EntryOwner& owner) {
  TemplateEntry entry;
  entry.id = trimmed(body.require_string("id", 64));
  if (entry.id.empty()) throw HttpError(400, "id is required");
  entry.organisation_id = owner.organisation_id;
  entry.project_id = owner.project_id;
  entry.list = std::string(list.list);
  entry.name = entry_name(body);
  entry.description = entry_description(body);
  // Style and prefix are read only for lists that have them, so for the others these keys in the
  // body are ignored. A new entry without a style gets "default".
  if (!list.style_field.empty())
    entry.style = body.optional_enum(list.style_field, template_styles()).value_or("default");
  if (list.has_prefix) entry.prefix = entry_prefix(body);
  return entry;
}

// Expects an entry loaded from the database. The body's fields replace those in `entry`, then the
// four columns are written in full, so a field the body leaves out is stored again with its loaded
// value. The id, owner, list and position stay as they are.
void update_entry_from_body(Connection& db, TemplateEntry& entry, const JsonBody& body) {
  const auto* list = find_template_list(entry.list);
  if (body.given("name")) entry.name = entry_name(body);
  // Tested by the presence of the key: a blank text clears the description, while leaving the key
  // out keeps it. The prefix below works the same way.
  if (body.json().contains("description")) entry.description = entry_description(body);
  if (list && !list->style_field.empty() && body.has(list->style_field))
    entry.style = body.optional_enum(list->style_field, template_styles());
  if (list && list->has_prefix && body.json().contains("mailTypePrefix")) entry.prefix = entry_prefix(body);
  db.prepare("UPDATE tool_template_entries SET name = ?1, description = ?2, style = ?3, prefix = ?4 WHERE id = ?5")
      .bind_all(entry.name, entry.description, entry.style, entry.prefix, entry.id)
      .run();
}

void delete_template_entry(Connection& db, const TemplateEntry& entry) {
  // Use of the entry is not looked up beforehand; the constraint that refuses the DELETE serves as
  // the check, so there is no gap between checking and deleting.
  try {
    db.prepare("DELETE FROM tool_template_entries WHERE id = ?1").bind_all(entry.id).run();
  } catch (const DatabaseError& error) {
    if (!error.is_constraint_violation()) throw;
    const auto* list = find_template_list(entry.list);
    const std::string kind = list ? std::string(list->entry_kind) : "entry";
    // Chooses the wording by list: mail_types gives "Cannot delete mail type as it is currently
    // being used by existing mail items", while contract_types ends in "existing records".
    const std::string items = entry.list.starts_with("mail_") ? "mail items" : "records";
    throw HttpError(409, "Cannot delete " + kind + " as it is currently being used by existing " + items);
  }
}

// Repeating a call changes nothing: a second activation meets ON CONFLICT DO NOTHING, and a second
// deactivation deletes no rows.
void set_entry_active(Connection& db, std::string_view project_id, std::string_view entry_id, bool active) {
  if (active) {
    db.prepare(
          "INSERT INTO project_template_activations (project_id, entry_id) VALUES (?1, ?2) "
          "ON CONFLICT (project_id, entry_id) DO NOTHING")
        .bind_all(project_id, entry_id)
        .run();
  } else {
    db.prepare("DELETE FROM project_template_activations WHERE project_id = ?1 AND entry_id = ?2")
        .bind_all(project_id, entry_id)
        .run();
  }
}

// Lists what a project can choose from: first the organisation's entries activated for it, then
// its own, each group in its own position order. Positions are not merged across the two groups,
// and "level" tells them apart.
json project_choice_entries(Connection& db, std::string_view organisation_id, std::string_view project_id,
                            std::string_view list) {
  json out = json::array();
  // The join drops entries that are not activated for this project. An entry and project pair is
  // unique in the activations table, as ON CONFLICT in set_entry_active requires, so no entry
  // appears twice.
  auto organisation = db.prepare(
      "SELECT e.id, e.organisation_id, e.project_id, e.list, e.name, e.description, e.style, e.prefix, "
      "e.position, e.created_at FROM tool_template_entries e "
      "JOIN project_template_activations a ON a.entry_id = e.id AND a.project_id = ?2 "
      "WHERE e.organisation_id = ?1 AND e.project_id IS NULL AND e.list = ?3 ORDER BY e.position, e.name, e.id");
  organisation.bind_all(organisation_id, project_id, list);
  for (const auto& entry : read_entries(organisation)) out.push_back(template_entry_json(entry, std::nullopt, true));
  for (const auto& entry : owned_entries(db, organisation_id, std::string(project_id), list))
    out.push_back(template_entry_json(entry, std::nullopt, true));
  return out;
}

// A tool counts as set up when each of its required lists has at least one usable entry, either
// the project's own or an activated one of the organisation. For "mail" that means types and
// statuses, while responses may be empty.
bool has_tool_settings(Connection& db, std::string_view project_id, std::string_view tool) {
  auto usable = db.prepare(
      "SELECT EXISTS (SELECT 1 FROM tool_template_entries WHERE project_id = ?1 AND list = ?2) OR EXISTS ("
      "SELECT 1 FROM tool_template_entries e JOIN project_template_activations a ON a.entry_id = e.id "
      "WHERE a.project_id = ?1 AND e.project_id IS NULL AND e.list = ?2)");
  // Without this, an unknown tool, or one with no required list, would pass simply because nothing
  // failed.
  bool any_required = false;
  for (const auto* list : lists_of_tool(tool)) {
    if (!list->required) continue;
    any_required = true;
    usable.reset();
    usable.bind_all(project_id, list->list);
    // SELECT EXISTS yields one row whether or not anything matched, so the answer is in the column
    // and not in the result of step().
    usable.step();
    if (usable.integer(0) == 0) return false;
  }
  return any_required;
}

// A single organisation entry in any list of the tool is enough, required or not, and activations
// play no part. This makes it a looser test than has_tool_settings.
bool organisation_has_templates(Connection& db, std::string_view organisation_id, std::string_view tool) {
  auto any = db.prepare(
      "SELECT 1 FROM tool_template_entries WHERE organisation_id = ?1 AND project_id IS NULL AND list = ?2 "
      "LIMIT 1");
  for (const auto* list : lists_of_tool(tool)) {
    any.reset();
    any.bind_all(organisation_id, list->list);
    if (any.step()) return true;
  }
  return false;
}

namespace {

void require_project_manager(const ProjectAccess& project) {
  require_permission(project, "can_manage_tools");
  require_writable(project);
}

}  // namespace

void require_may_manage_entry(const RequestContext& context, const TemplateEntry& entry) {
  if (entry.project_id) {
    // An entry of a project that is not in the caller's context is answered like one that does not
    // exist, so the reply does not reveal that the id is in use. A project and entry that disagree
    // on the organisation get the same answer.
    const auto* project = context.project(*entry.project_id);
    if (project == nullptr || project->organisation_id != entry.organisation_id)
      throw HttpError(404, "Entry not found");
    require_project_manager(*project);
    return;
  }
  const auto* organisation = context.organisation(entry.organisation_id);
  // The context can hold an organisation the caller is no member of, so finding it is not enough.
  if (organisation == nullptr || !organisation->is_member) throw HttpError(404, "Entry not found");
  require_permission(*organisation, "can_manage_tools");
}

EntryOwner require_entry_owner(const RequestContext& context, const std::optional<std::string>& organisation_id,
                               const std::optional<std::string>& project_id) {
  // A given project decides the owner, and an organisation id sent with it is only compared. With
  // project P of organisation A, sending B gives a 403, while sending A or nothing gives the owner
  // A with P.
  if (project_id) {
    const auto& project = require_reachable_project(context, *project_id);
    if (organisation_id && *organisation_id != project.organisation_id)
      throw HttpError(403, "Access denied", "The project does not belong to this organisation");
    require_project_manager(project);
    return {project.organisation_id, project.id};
  }
  if (!organisation_id) throw HttpError(400, "organisationId or projectId is required");
  const auto& organisation = require_org_member(context, *organisation_id);
  require_permission(organisation, "can_manage_tools");
  // The empty project id marks an organisation entry, the form that owned_entries and
  // insert_template_entry match with IS NULL and `IS ?2`.
  return {organisation.id, std::nullopt};
}

}  // namespace mavoli::service
