#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "core/database.hpp"
#include "core/request_context.hpp"

namespace mavoli::service::tools {

// How the identity records (organisations, projects) are written in answers, shared by every tool that
// sends them.

nlohmann::json optional_json(const std::optional<std::string>& value);

// A stored object key as the address the interface reads it from (the object store checks the session).
nlohmann::json storage_url(const std::optional<std::string>& key);

// The signed-in user as every layout answer carries it.
nlohmann::json user_json(const RequestContext& context);

// A project as the project switcher lists it.
nlohmann::json project_item_json(const ProjectAccess& project);

// The projects of one organisation the user can reach, as project items.
nlohmann::json organisation_projects_json(const RequestContext& context, std::string_view organisation_id);

// The organisation's stored record: id, name, businessNumber, accountType, discipline, mailPrefix,
// description, logo (and logoUrl/avatarUrl). nullopt when there is no such organisation.
std::optional<nlohmann::json> organisation_record(Connection& connection, const std::string& organisation_id);

// The members of an organisation or a project as the administrator cards read them:
// {"admins": [...], "members": [...]}, each person with userId, firstName, lastName, email and
// avatarUrl, administrators also with their membership `id`. `members` (the people who could be made
// administrators) is filled only `with_members`, for those who may change the administrators. `rows`
// selects the membership id, is_admin, user id, first name, last name, email and avatar key.
nlohmann::json administrators_and_members(Statement& rows, bool with_members);

}  // namespace mavoli::service::tools
