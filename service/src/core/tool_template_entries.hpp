#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "database.hpp"
#include "json_body.hpp"
#include "request_context.hpp"

namespace mavoli::service {

// The tools' configurable lists (document types, mail statuses, ...): rows of tool_template_entries kept per
// organisation (available to all its projects once switched on there) or per project.

// One list: its name in the table, the tool it belongs to, and what its entries carry besides name and
// description.
struct TemplateList {
  std::string_view list;         // "document_types"
  std::string_view tool;         // "documents"
  std::string_view style_field;  // JSON name of the badge style ("documentStatusStyle"), empty for none
  bool has_prefix = false;       // mail types carry `mailTypePrefix`
  bool required = false;         // the tool cannot be used on a project without at least one of these
  std::string_view entry_kind;   // "document type", as messages name one entry
};

// Every known list, documents and mail first.
std::span<const TemplateList> template_lists();

// The known lists; nullptr for any other name.
const TemplateList* find_template_list(std::string_view list);
std::vector<const TemplateList*> lists_of_tool(std::string_view tool);

// Badge styles of statuses.
const std::vector<std::string_view>& template_styles();

// Where an entry lives: an organisation, or one of its projects.
struct EntryOwner {
  std::string organisation_id;
  std::optional<std::string> project_id;
};

struct TemplateEntry {
  std::string id;
  std::string organisation_id;
  std::optional<std::string> project_id;  // set for a project's own entry
  std::string list;
  std::string name;
  std::optional<std::string> description;
  std::optional<std::string> style;
  std::optional<std::string> prefix;
  std::int64_t position = 0;
  std::string created_at;
};

std::optional<TemplateEntry> find_template_entry(Connection& db, std::string_view id);

// The entry as the client reads it: id, name, description, the style or prefix of its list, and
// organisationId (an organisation entry) or projectId (a project's own). `is_active` adds isActive, `level`
// adds level ("organisation" or "project").
nlohmann::json template_entry_json(const TemplateEntry& entry, std::optional<bool> is_active = std::nullopt,
                                   bool with_level = false);

// The entries an owner keeps in a list (no project: the organisation's own), in their order.
std::vector<TemplateEntry> owned_entries(Connection& db, std::string_view organisation_id,
                                         const std::optional<std::string>& project_id, std::string_view list);

// The organisation's entries of a list, each with whether the project has switched it on.
nlohmann::json organisation_entries_for_project(Connection& db, std::string_view organisation_id,
                                                std::string_view project_id, std::string_view list);

// Inserts a new entry at the end of its list. HttpError 409 when the id is taken (nothing is replaced).
void insert_template_entry(Connection& db, TemplateEntry& entry);

// Adds the list's default entries for the owner (new ids), returning them.
std::vector<TemplateEntry> create_default_entries(Connection& db, std::string_view organisation_id,
                                                  const std::optional<std::string>& project_id,
                                                  std::string_view list);

// A new entry of `list` for `owner` from a request body: `id` (made by the client), `name` (trimmed, required),
// `description` (or null), the list's style field (one of template_styles(), default "default") and, for
// mail types, `mailTypePrefix` (at most 8 characters, or null). HttpError 400 for a missing or bad field.
TemplateEntry new_entry_from_body(const JsonBody& body, const TemplateList& list, const EntryOwner& owner);

// Changes an entry from a request body (a field left out keeps its value; `description` and the prefix may be
// set to null) and stores it.
void update_entry_from_body(Connection& db, TemplateEntry& entry, const JsonBody& body);

// Deletes the entry (and its switches on projects). HttpError 409 when records of a tool still use it.
void delete_template_entry(Connection& db, const TemplateEntry& entry);

// Switches an organisation entry on or off for a project.
void set_entry_active(Connection& db, std::string_view project_id, std::string_view entry_id, bool active);

// Entries a project may use for a choice list: its organisation's entries switched on for it, then its own;
// each with `level`.
nlohmann::json project_choice_entries(Connection& db, std::string_view organisation_id,
                                      std::string_view project_id, std::string_view list);

// Whether the project can use the tool: at least one usable entry in each of the tool's required lists
// (documents and mail: types and statuses; contracts: types and statuses; procurement: statuses).
bool has_tool_settings(Connection& db, std::string_view project_id, std::string_view tool);
inline bool has_document_settings(Connection& db, std::string_view project_id) {
  return has_tool_settings(db, project_id, "documents");
}

// Whether the organisation keeps any entry of the tool's lists (the panel then offers activation).
bool organisation_has_templates(Connection& db, std::string_view organisation_id, std::string_view tool);

// Who may change an entry: the caller must hold can_manage_tools where it lives (its project, not archived,
// or its organisation). HttpError 404 when the caller cannot see the owner, 403 without the key.
void require_may_manage_entry(const RequestContext& context, const TemplateEntry& entry);

// The owner a new entry names in its body (`projectId`, else `organisationId`), checked as above. When both
// are given the organisation must own the project.
EntryOwner require_entry_owner(const RequestContext& context, const std::optional<std::string>& organisation_id,
                               const std::optional<std::string>& project_id);

}  // namespace mavoli::service
