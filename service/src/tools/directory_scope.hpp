#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/database.hpp"
#include "core/request_context.hpp"

namespace mavoli::service::tools {

// Which organisations and people a project's directory reaches, shared by the directory's pages and its
// operations so the add pages offer exactly what the operations accept.

// The organisation a person is shown under in a project: the active one while they still belong to it, else
// the first they belong to by name. An SQL expression giving that membership's id for the row's user `u`.
extern const std::string_view kShownOrganisationMember;

struct NamedOrganisation {
  std::string id;
  std::string name;
};

// The organisations taking part in a project: its own, then those its people are shown under, by name.
std::vector<NamedOrganisation> project_organisations(Connection& db, const ProjectAccess& project);

// Whether the organisation takes part in the project (as above).
bool takes_part_in_project(Connection& db, const ProjectAccess& project, std::string_view organisation_id);

// The project templates a member of the project may be given: the organisation's templates for all its
// projects and the project's own, by name, as {id, name}.
nlohmann::json project_template_choices(Connection& db, const ProjectAccess& project);

// HttpError 400 unless `template_id` is one of those templates.
void require_project_template(Connection& db, const ProjectAccess& project, std::string_view template_id);

}  // namespace mavoli::service::tools
