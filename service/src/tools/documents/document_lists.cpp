/*
 * Answers which list entries and author organisations a project may use, with one shared query
 * behind both the listing and the membership test.
 */
#include "tools/documents/document_lists.hpp"

#include <string>


namespace mavoli::service::tools::documents {
namespace {

using nlohmann::json;

// Binds ?1 to the project id and ?2 to its organisation id. EXISTS keeps an organisation to one
// row however many of its members are in the project.
constexpr std::string_view kProjectOrganisations =
    "SELECT o.id, o.name FROM organisations o WHERE o.id = ?2 OR EXISTS ("
    "  SELECT 1 FROM organisation_members om JOIN project_members pm ON pm.user_id = om.user_id "
    "  WHERE om.organisation_id = o.id AND pm.project_id = ?1)";

}  // namespace

bool is_project_entry(Connection& db, const ProjectAccess& project, std::string_view list, std::string_view id) {
  // An organisation entry that was switched off keeps serving the documents that already name it.
  return db.exists(
      "SELECT 1 FROM tool_template_entries e WHERE e.id = ?4 AND e.list = ?1 AND e.organisation_id = ?3 AND "
      "(e.project_id IS NULL OR e.project_id = ?2)",
      list, project.id, project.organisation_id, id);
}

json project_organisations(Connection& db, const ProjectAccess& project) {
  json list = json::array();
  // The comparison yields 0 for the project's own organisation and 1 for others, so it sorts
  // first.
  auto rows = db.prepare(std::string(kProjectOrganisations) + " ORDER BY o.id <> ?2, lower(o.name), o.id");
  rows.bind_all(project.id, project.organisation_id);
  while (rows.step()) list.push_back({{"id", rows.text(0)}, {"name", rows.text(1)}});
  return list;
}

bool is_project_organisation(Connection& db, const ProjectAccess& project, std::string_view organisation_id) {
  // The shared query already uses ?1 and ?2, so the tested id must be ?3.
  return db.exists("SELECT 1 FROM (" + std::string(kProjectOrganisations) + ") WHERE id = ?3", project.id,
                   project.organisation_id, organisation_id);
}

}  // namespace mavoli::service::tools::documents
