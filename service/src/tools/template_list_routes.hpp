#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/routes.hpp"
#include "core/tool_template_entries.hpp"

namespace mavoli::service::tools::template_lists {

// One configurable list as a tool's settings routes name it.
struct ListRoutes {
  std::string_view list;      // tool_template_entries.list ("document_types")
  std::string_view answer;    // answer field of its defaults ("documentTypes")
  std::string_view id_field;  // body field of the project switch ("documentTypeId")
  std::string_view entry;     // answer field of one added or changed entry ("documentType")
};

nlohmann::json entries_json(const std::vector<TemplateEntry>& entries);

// Adds the list's default entries to an empty list of the organisation (`project_id` unset) or of the
// project of the route, answering {<answer>: [the created entries]} with 201; 409 when the list already has
// entries, so asking twice never doubles them.
void create_defaults(Request& request, const ListRoutes& list, const std::optional<std::string>& project_id);

// The project switch of an organisation entry (body: <id_field>, isActive) on a project route; 404 for an entry
// of another list or organisation, or a project's own entry.
void switch_entry(Request& request, const ListRoutes& list);

// A project route whose body may name the organisation: it must be the project's.
void require_body_organisation_of_project(Request& request);

// The project's own entries of the list and the organisation's with their switches, as
// {<answer>: [...], org<Answer>: [...]} fields added to `answer`.
void add_project_lists(Connection& db, const ProjectAccess& project, const ListRoutes& list, nlohmann::json& answer);

}  // namespace mavoli::service::tools::template_lists
