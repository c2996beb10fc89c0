#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "core/database.hpp"
#include "core/json_body.hpp"

namespace mavoli::service::tools {

// Street addresses: an organisation's main office and a project's site. The forms send every field trimmed,
// an empty field meaning "not given"; they are stored as NULL then.
struct StreetAddress {
  std::optional<std::string> street_address_1;
  std::optional<std::string> street_address_2;
  std::optional<std::string> city;
  std::optional<std::string> state;
  std::optional<std::string> postal_code;
  std::optional<std::string> country;
};

// The address fields of a request body (streetAddress1, streetAddress2, city, state, postalCode, country);
// HttpError 400 for a field of the wrong type or too long.
StreetAddress street_address_from(const JsonBody& body);

// Writes the organisation's main office, replacing the one it had.
void save_organisation_office(Connection& db, const std::string& organisation_id, const std::string& name,
                              const StreetAddress& address);
void save_project_address(Connection& db, const std::string& project_id, const StreetAddress& address);

// {name, streetAddress1, streetAddress2, city, state, postalCode, country} or nullopt when none was saved.
std::optional<nlohmann::json> organisation_office_json(Connection& db, const std::string& organisation_id);
// The same without `name`.
std::optional<nlohmann::json> project_address_json(Connection& db, const std::string& project_id);

}  // namespace mavoli::service::tools
