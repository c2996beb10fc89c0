#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "core/database.hpp"

namespace mavoli::service::tools::annotations {

// How markups and their comments are written in answers. Each reader takes a row that selects the columns it
// names.

// `created_by`, `first_name`, `last_name`, `email`, `avatar_key`, `organisation_id`, `organisation_name`:
// {id, firstName, lastName, email, avatarUrl, avatarStorageKey, organisation: {id, name} | null}.
nlohmann::json person_json(Statement& row);

// A markup row (the columns of the markup select): every field of the markup record but `canEdit`.
nlohmann::json annotation_json(Statement& row);

// A comment row: id, annotation_id, content, created_at, modified_at and the person columns.
nlohmann::json reply_json(Statement& row);

// Opacity as stored (a decimal text SQLite keeps as a number) and as answered (whole numbers stay whole).
std::string opacity_text(double opacity);
nlohmann::json opacity_value(const std::string& stored);

}  // namespace mavoli::service::tools::annotations
