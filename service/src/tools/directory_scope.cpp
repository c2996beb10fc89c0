/*
 * Builds the SQL that decides which organisations and permission templates belong to a project.
 * One expression picks the membership a person is shown under, and the organisation query splices
 * it in; the participation check then searches that query's result. The template list and its
 * check share one condition in the same way, so what is offered and what is accepted cannot drift
 * apart.
 */
#include "tools/directory_scope.hpp"

#include <nlohmann/json.hpp>

#include "core/http_error.hpp"

namespace mavoli::service::tools {

// The second subquery counts only when the first gives NULL, and a person with no membership gets
// NULL. The surrounding query must name its users row `u`.
const std::string_view kShownOrganisationMember =
    "COALESCE((SELECT om.id FROM organisation_members om WHERE om.user_id = u.id "
    "            AND om.organisation_id = u.active_organisation_id),"
    "         (SELECT om.id FROM organisation_members om JOIN organisations o ON o.id = om.organisation_id "
    "            WHERE om.user_id = u.id ORDER BY o.name, o.id LIMIT 1))";

std::vector<NamedOrganisation> project_organisations(Connection& db, const ProjectAccess& project) {
  // `o.id <> ?2` is 0 for the project's own organisation and 1 for the others, which puts it
  // first.
  auto rows = db.prepare(
      "SELECT o.id, o.name FROM organisations o WHERE o.id = ?2 OR o.id IN ("
      "  SELECT om.organisation_id FROM project_members m JOIN users u ON u.id = m.user_id "
      "  JOIN organisation_members om ON om.id = " +
      std::string(kShownOrganisationMember) +
      "  WHERE m.project_id = ?1) "
      "ORDER BY o.id <> ?2, lower(o.name), o.id");
  rows.bind_all(project.id, project.organisation_id);
  std::vector<NamedOrganisation> out;
  while (rows.step()) out.push_back({rows.text(0), rows.text(1)});
  return out;
}

bool takes_part_in_project(Connection& db, const ProjectAccess& project, std::string_view organisation_id) {
  for (const auto& organisation : project_organisations(db, project)) {
    if (organisation.id == organisation_id) return true;
  }
  return false;
}

namespace {
// ?1 and ?2 are taken here, so a query that appends a condition numbers its own from ?3.
constexpr std::string_view kTemplateChoices =
    "FROM permission_templates WHERE organisation_id = ?1 AND scope = 'project' "
    "AND (project_id IS NULL OR project_id = ?2)";
}

nlohmann::json project_template_choices(Connection& db, const ProjectAccess& project) {
  auto rows = db.prepare("SELECT id, name " + std::string(kTemplateChoices) + " ORDER BY lower(name), id");
  rows.bind_all(project.organisation_id, project.id);
  auto out = nlohmann::json::array();
  while (rows.step()) out.push_back({{"id", rows.text(0)}, {"name", rows.text(1)}});
  return out;
}

void require_project_template(Connection& db, const ProjectAccess& project, std::string_view template_id) {
  if (!db.exists("SELECT 1 " + std::string(kTemplateChoices) + " AND id = ?3", project.organisation_id, project.id,
                 std::string(template_id)))
    throw HttpError(400, "Permission template not found");
}

}  // namespace mavoli::service::tools
