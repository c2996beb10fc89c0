#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "core/database.hpp"

namespace mavoli::service::tools::mail_templates {

// The mail text templates an owner keeps (the organisation's own when `project_id` is unset):
// [{id, name, description, content, mailTypeIds (null for all types), organisationId | projectId}].
nlohmann::json text_templates_json(Connection& db, std::string_view organisation_id,
                                   const std::optional<std::string>& project_id);

}  // namespace mavoli::service::tools::mail_templates
