/*
 * Gives each organisation that owns a project its default document and mail list entries, and
 * switches them on for all of its projects. Organisations are read first; then, list by list,
 * missing entries are created before one insert activates them, so projects must already exist.
 */
#include "seed/demo_tool_settings.hpp"

#include <string>
#include <vector>

#include "core/tool_template_entries.hpp"

namespace mavoli::service {

void seed_demo_tool_settings(Connection& connection) {
  std::vector<std::string> owners;
  auto rows = connection.prepare("SELECT DISTINCT organisation_id FROM projects ORDER BY organisation_id");
  while (rows.step()) owners.push_back(rows.text(0));

  // Pairs the organisation's projects with its organisation-wide entries: 2 projects and 5 entries
  // make 10 rows. Pairs already there are left alone.
  auto activate = connection.prepare(
      "INSERT INTO project_template_activations (project_id, entry_id) "
      "SELECT p.id, e.id FROM projects p JOIN tool_template_entries e ON e.organisation_id = p.organisation_id "
      "WHERE p.organisation_id = ?1 AND e.project_id IS NULL AND e.list = ?2 "
      "ON CONFLICT (project_id, entry_id) DO NOTHING");
  for (const auto& organisation_id : owners) {
    for (const auto* tool : {"documents", "mail"}) {
      for (const auto* list : lists_of_tool(tool)) {
        if (owned_entries(connection, organisation_id, std::nullopt, list->list).empty())
          create_default_entries(connection, organisation_id, std::nullopt, list->list);
        activate.reset();
        activate.bind_all(organisation_id, list->list).run();
      }
    }
  }
}

}  // namespace mavoli::service
