#pragma once

#include <nlohmann/json.hpp>
#include <string_view>

#include "core/database.hpp"
#include "core/request_context.hpp"

namespace mavoli::service::tools::documents {

// What the register checks of the document lists (types, statuses, disciplines) and author organisations;
// the lists themselves are read through core/tool_template_entries.

// Whether `id` is an entry of `list` the project may use (its own, or one of its organisation's).
bool is_project_entry(Connection& db, const ProjectAccess& project, std::string_view list, std::string_view id);

// The organisations a document of the project may be authored by: the project's own and those its people
// belong to. [{id, name}], by name with the project's own first.
nlohmann::json project_organisations(Connection& db, const ProjectAccess& project);
bool is_project_organisation(Connection& db, const ProjectAccess& project, std::string_view organisation_id);

}  // namespace mavoli::service::tools::documents
