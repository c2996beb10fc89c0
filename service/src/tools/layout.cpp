// The root layout load: who is signed in, and the organisations and projects the project switcher offers.

#include "core/json_reply.hpp"
#include "core/request_context.hpp"
#include "core/router.hpp"
#include "tools/tool_modules.hpp"

namespace mavoli::service::tools::layout {
namespace {

using nlohmann::json;

json optional_json(const std::optional<std::string>& value) {
  return value ? json(*value) : json(nullptr);
}

json user_json(const RequestContext& context) {
  const auto& user = context.user;
  const auto* active = context.active_organisation();
  return {
      {"id", user.id},
      {"firstName", optional_json(user.first_name)},
      {"lastName", optional_json(user.last_name)},
      {"email", user.email},
      {"organisationId", active != nullptr ? json(active->id) : json(nullptr)},
      {"orgName", active != nullptr ? json(active->name) : json(nullptr)},
      // Stored pictures are read back through the object store, which checks the session.
      {"avatarUrl", user.avatar_key ? json("/storage/" + *user.avatar_key) : json(nullptr)},
      {"jobTitle", optional_json(user.job_title)},
      {"phoneNumber", optional_json(user.phone_number)},
      {"dateOfBirth", optional_json(user.date_of_birth)},
      {"isSuperuser", user.is_superuser},
  };
}

json header_json(const RequestContext& context) {
  json organisations = json::array();
  for (const auto& organisation : context.organisations) {
    organisations.push_back({{"id", organisation.id},
                             {"name", organisation.name},
                             {"logo", optional_json(organisation.logo_key)}});
  }
  json projects = json::array();
  for (const auto& project : context.projects) {
    projects.push_back({{"projectId", project.id},
                        {"organisationId", project.organisation_id},
                        {"organisationName", project.organisation_name},
                        {"name", project.name},
                        {"logo", optional_json(project.logo_key)},
                        {"isArchived", project.archived_at.has_value()}});
  }
  json active = nullptr;
  if (const auto* organisation = context.active_organisation()) {
    active = {{"id", organisation->id},
              {"isDemo", organisation->is_demo},
              {"demoExpiresAt", optional_json(organisation->demo_expires_at)}};
  }
  return {{"organisations", organisations}, {"projects", projects}, {"userActiveOrganisation", active}};
}

void root_layout(Exchange& exchange) {
  const auto context = require_user(exchange);
  reply_success(exchange.response,
                {{"id", context.user.id}, {"user", user_json(context)}, {"header", header_json(context)}});
}

}  // namespace

void register_routes(Router& router) {
  router.get("/api/layout", root_layout);
}

}  // namespace mavoli::service::tools::layout
