/*
 * Turns the address part of a request body into a StreetAddress, stores it for an organisation's
 * office or a project, and builds the JSON read back from those tables. Blank and absent fields
 * become nullopt on the way in, and the two upserts store that in place of any earlier value.
 * Reading and writing depend on position: the struct's members, the bound parameters and the
 * selected columns all follow one sequence, so a change to it must be made in each place.
 */
#include "tools/addresses.hpp"

#include "core/plain_text.hpp"
#include "tools/identity_json.hpp"

namespace mavoli::service::tools {
namespace {

using nlohmann::json;

constexpr std::size_t kMaxAddressFieldLength = 200;

// Absent and blank both end as nullopt: "  Oslo " gives "Oslo", while "   " trims to nothing. The
// length limit applies to the text before trimming.
std::optional<std::string> address_field(const JsonBody& body, std::string_view field) {
  const auto value = body.optional_string(field, kMaxAddressFieldLength);
  if (!value) return std::nullopt;
  auto text = trimmed(*value);
  if (text.empty()) return std::nullopt;
  return text;
}

// The address columns start at `first` in the row.
json address_columns_json(Statement& row, int first) {
  // Each key has a fixed offset from `first`, so a SELECT must list these six columns
  // consecutively in this order; with first = 1, city is read from column 3.
  return {{"streetAddress1", optional_json(row.optional_text(first))},
          {"streetAddress2", optional_json(row.optional_text(first + 1))},
          {"city", optional_json(row.optional_text(first + 2))},
          {"state", optional_json(row.optional_text(first + 3))},
          {"postalCode", optional_json(row.optional_text(first + 4))},
          {"country", optional_json(row.optional_text(first + 5))}};
}

}  // namespace

StreetAddress street_address_from(const JsonBody& body) {
  // Filled by position, and all six members share one type, so a swapped pair would compile and
  // store values in the wrong columns.
  return {address_field(body, "streetAddress1"), address_field(body, "streetAddress2"),
          address_field(body, "city"),           address_field(body, "state"),
          address_field(body, "postalCode"),     address_field(body, "country")};
}

void save_organisation_office(Connection& db, const std::string& organisation_id, const std::string& name,
                              const StreetAddress& address) {
  // An existing row is overwritten as a whole, so callers pass the complete address, not just the
  // changed fields. ON CONFLICT needs a unique constraint on organisation_id.
  db.prepare(
        "INSERT INTO organisation_offices (organisation_id, name, street_address_1, street_address_2, city, "
        "state, postal_code, country) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8) "
        "ON CONFLICT (organisation_id) DO UPDATE SET name = excluded.name, "
        "street_address_1 = excluded.street_address_1, street_address_2 = excluded.street_address_2, "
        "city = excluded.city, state = excluded.state, postal_code = excluded.postal_code, "
        "country = excluded.country, updated_at = strftime('%Y-%m-%dT%H:%M:%fZ', 'now')")
      .bind_all(organisation_id, name, address.street_address_1, address.street_address_2, address.city,
                address.state, address.postal_code, address.country)
      .run();
}

void save_project_address(Connection& db, const std::string& project_id, const StreetAddress& address) {
  db.prepare(
        "INSERT INTO project_addresses (project_id, street_address_1, street_address_2, city, state, "
        "postal_code, country) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7) "
        "ON CONFLICT (project_id) DO UPDATE SET street_address_1 = excluded.street_address_1, "
        "street_address_2 = excluded.street_address_2, city = excluded.city, state = excluded.state, "
        "postal_code = excluded.postal_code, country = excluded.country, "
        "updated_at = strftime('%Y-%m-%dT%H:%M:%fZ', 'now')")
      .bind_all(project_id, address.street_address_1, address.street_address_2, address.city, address.state,
                address.postal_code, address.country)
      .run();
}

std::optional<json> organisation_office_json(Connection& db, const std::string& organisation_id) {
  auto row = db.prepare(
      "SELECT name, street_address_1, street_address_2, city, state, postal_code, country "
      "FROM organisation_offices WHERE organisation_id = ?1");
  row.bind_all(organisation_id);
  if (!row.step()) return std::nullopt;
  // Column 0 is the name, so the address starts at 1.
  auto office = address_columns_json(row, 1);
  office["name"] = row.text(0);
  return office;
}

std::optional<json> project_address_json(Connection& db, const std::string& project_id) {
  auto row = db.prepare(
      "SELECT street_address_1, street_address_2, city, state, postal_code, country "
      "FROM project_addresses WHERE project_id = ?1");
  row.bind_all(project_id);
  if (!row.step()) return std::nullopt;
  return address_columns_json(row, 0);
}

}  // namespace mavoli::service::tools
