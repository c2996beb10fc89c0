#pragma once

#include <nlohmann/json.hpp>
#include <string_view>

#include "core/database.hpp"

namespace mavoli::service::tools::mail {

// A person's own mail signatures and text templates, shown on the personal mail settings page and offered in
// compose in every project.

// [{id, name, content, isDefaultNew, isDefaultReply, isDefaultForward}], by name.
nlohmann::json signatures_json(Connection& db, std::string_view user_id);

// [{id, name, description, content}], by name.
nlohmann::json personal_templates_json(Connection& db, std::string_view user_id);

}  // namespace mavoli::service::tools::mail
