/*
 * Builds the JSON objects that describe users, projects and organisations in answers. An absent
 * optional value becomes a JSON null instead of a missing key, and a stored object key becomes an
 * address below /storage/. The user and project builders read only the request context, while
 * organisation_record runs its own query and administrators_and_members consumes a statement its
 * caller has already prepared and bound. Rows are read by column number, so the order of each
 * SELECT is part of the contract.
 */
#include "tools/identity_json.hpp"

#include "tools/addresses.hpp"

namespace mavoli::service::tools {

using nlohmann::json;

// Both branches are wrapped in json because the conditional operator needs one common type.
json optional_json(const std::optional<std::string>& value) {
  return value ? json(*value) : json(nullptr);
}

// The key "projects/7/logo.png" becomes "/storage/projects/7/logo.png"; no key gives null, not a
// bare "/storage/".
json storage_url(const std::optional<std::string>& key) {
  return key ? json("/storage/" + *key) : json(nullptr);
}

json user_json(const RequestContext& context) {
  const auto& user = context.user;
  // Null when no organisation is active; organisationId and orgName are then both sent as null.
  const auto* active = context.active_organisation();
  return {
      {"id", user.id},
      {"firstName", optional_json(user.first_name)},
      {"lastName", optional_json(user.last_name)},
      {"email", user.email},
      {"organisationId", active != nullptr ? json(active->id) : json(nullptr)},
      {"orgName", active != nullptr ? json(active->name) : json(nullptr)},
      // Stored pictures are read back through the object store, which checks the session.
      {"avatarUrl", storage_url(user.avatar_key)},
      {"jobTitle", optional_json(user.job_title)},
      {"phoneNumber", optional_json(user.phone_number)},
      {"dateOfBirth", optional_json(user.date_of_birth)},
      {"isSuperuser", user.is_superuser},
  };
}

// The logo goes out as the bare stored key, not as an address, and the archive date is reduced to
// whether there is one.
json project_item_json(const ProjectAccess& project) {
  return {{"projectId", project.id},
          {"organisationId", project.organisation_id},
          {"organisationName", project.organisation_name},
          {"name", project.name},
          {"logo", optional_json(project.logo_key)},
          {"isArchived", project.archived_at.has_value()}};
}

// Keeps the order of the context's projects; an organisation without reachable projects gives an
// empty array, not null.
json organisation_projects_json(const RequestContext& context, std::string_view organisation_id) {
  json projects = json::array();
  for (const auto& project : context.projects) {
    if (project.organisation_id == organisation_id) projects.push_back(project_item_json(project));
  }
  return projects;
}

std::optional<json> organisation_record(Connection& connection, const std::string& organisation_id) {
  auto row = connection.prepare(
      "SELECT id, name, business_number, account_type, discipline, mail_prefix, description, logo_key, "
      "photo_key, "
      "is_demo, demo_expires_at FROM organisations WHERE id = ?1");
  row.bind_all(organisation_id);
  if (!row.step()) return std::nullopt;
  // The numbers follow the SELECT above, so a column added in its middle shifts all later ones.
  // Column 7, the logo key, feeds logo, logoUrl and avatarUrl alike.
  json record{{"id", row.text(0)},
              {"name", row.text(1)},
              {"businessNumber", optional_json(row.optional_text(2))},
              {"accountType", row.text(3)},
              {"discipline", optional_json(row.optional_text(4))},
              {"mailPrefix", optional_json(row.optional_text(5))},
              {"description", optional_json(row.optional_text(6))},
              {"logo", optional_json(row.optional_text(7))},
              {"logoUrl", storage_url(row.optional_text(7))},
              {"avatarUrl", storage_url(row.optional_text(7))},
              {"photo", optional_json(row.optional_text(8))},
              {"photoUrl", storage_url(row.optional_text(8))},
              {"isDemo", row.integer(9) != 0},
              {"demoExpiresAt", optional_json(row.optional_text(10))}};
  const auto office = organisation_office_json(connection, organisation_id);
  record["mainOffice"] = office ? *office : json(nullptr);
  return record;
}

json administrators_and_members(Statement& rows, bool with_members) {
  json admins = json::array();
  json members = json::array();
  while (rows.step()) {
    json person = {{"userId", rows.text(2)},
                   {"firstName", optional_json(rows.optional_text(3))},
                   {"lastName", optional_json(rows.optional_text(4))},
                   {"email", rows.text(5)},
                   {"avatarUrl", storage_url(rows.optional_text(6))}};
    // Administrators alone carry the membership id. Without with_members the other people are
    // skipped, yet the members key is still sent as an empty array.
    if (rows.integer(1) != 0) {
      person["id"] = rows.text(0);
      admins.push_back(std::move(person));
    } else if (with_members) {
      members.push_back(std::move(person));
    }
  }
  return {{"admins", std::move(admins)}, {"members", std::move(members)}};
}

}  // namespace mavoli::service::tools
