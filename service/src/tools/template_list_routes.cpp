/*
 * Shared handlers for the settings routes of configurable lists. A tool's route passes its
 * ListRoutes, which supplies the list to query and the field names to read and answer with, so the
 * same code serves each list. Organisation and project ids come from the resolved route, and a
 * body may at most repeat the organisation.
 */
#include "tools/template_list_routes.hpp"

#include "core/http_error.hpp"
#include "core/json_reply.hpp"

namespace mavoli::service::tools::template_lists {

using nlohmann::json;

json entries_json(const std::vector<TemplateEntry>& entries) {
  json out = json::array();
  for (const auto& entry : entries) out.push_back(template_entry_json(entry));
  return out;
}

void create_defaults(Request& request, const ListRoutes& list, const std::optional<std::string>& project_id) {
  auto& db = request.db();
  const auto organisation_id = project_id ? request.project().organisation_id : request.organisation().id;
  Transaction transaction(db);
  // The check and the inserts share one transaction, and the throw leaves before the commit.
  if (!owned_entries(db, organisation_id, project_id, list.list).empty()) {
    throw HttpError(409, "This list already has entries", "Defaults are only added to an empty list");
  }
  const auto created = create_default_entries(db, organisation_id, project_id, list.list);
  transaction.commit();
  reply_success(request.response(), {{std::string(list.answer), entries_json(created)}}, 201);
}

void switch_entry(Request& request, const ListRoutes& list) {
  const auto body = request.json();
  const auto& project = request.project();
  const auto entry_id = body.require_string(list.id_field, 64);
  const auto active = body.require_bool("isActive");
  auto& db = request.db();
  const auto entry = find_template_entry(db, entry_id);
  // Each mismatch gets the same 404, so a caller cannot tell a foreign entry from a missing one.
  if (!entry || entry->list != list.list || entry->project_id || entry->organisation_id != project.organisation_id)
    throw HttpError(404, "Entry not found");
  set_entry_active(db, project.id, entry->id, active);
  reply_success(request.response(), {{"isActive", active}});
}

void require_body_organisation_of_project(Request& request) {
  const auto organisation_id = request.json().optional_string("organisationId", 64);
  if (organisation_id && *organisation_id != request.project().organisation_id)
    throw HttpError(404, "Project not found");
}

void add_project_lists(Connection& db, const ProjectAccess& project, const ListRoutes& list, json& answer) {
  const std::string field(list.answer);
  answer[field] = entries_json(owned_entries(db, project.organisation_id, project.id, list.list));
  std::string org_field = "org" + field;
  // Index 3 is the first letter after "org": "documentTypes" becomes "orgDocumentTypes". The
  // arithmetic needs an ASCII lower-case letter there.
  org_field[3] = static_cast<char>(org_field[3] - 'a' + 'A');
  answer[org_field] = organisation_entries_for_project(db, project.organisation_id, project.id, list.list);
}

}  // namespace mavoli::service::tools::template_lists
