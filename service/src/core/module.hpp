#pragma once

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "migrations.hpp"
#include "request_context.hpp"
#include "routes.hpp"
#include "status_transitions.hpp"

namespace mavoli::service {

// A record kind's status moves, defined by the module that owns the kind.
struct StatusKind {
  std::string kind;
  std::vector<Transition> transitions;
};

// What the global search asks a module for: hits of one category for the caller, in an organisation or in
// one of its projects (`project` null for the organisation).
struct SearchQuery {
  Connection& db;
  const RequestContext& context;
  std::string text;
  const OrganisationAccess* organisation = nullptr;
  const ProjectAccess* project = nullptr;
};
using SearchProvider = std::function<nlohmann::json(SearchQuery&)>;

// One badge of the project sidebar (`badgeCounts` of the project layout): its key and how it is counted for
// the caller.
struct BadgeCounter {
  std::string key;
  std::function<std::int64_t(Connection&, const RequestContext&, const ProjectAccess&)> count;
};

// A module's records that other tools may attach: whether the caller may see record `id` of `referenceType`
// in the project, and a short title for it.
struct AttachmentSource {
  std::string reference_type;
  std::function<std::optional<std::string>(Connection&, const ProjectAccess&, std::string_view id)> title;
};

// Everything one tool brings to the service, stated in the tool's own file. The service finds the modules
// through their registration, so adding a tool touches no central file.
struct ModuleDescriptor {
  std::string name;
  std::vector<Migration> migrations;  // this module's own tables, recorded under its name
  std::function<void(RouteTable&)> routes;
  std::vector<StatusKind> transitions;
  SearchProvider search;                       // optional
  std::vector<BadgeCounter> badges;            // optional
  std::vector<AttachmentSource> attachments;   // optional
};

// Made as a namespace-scope constant in the module's file: `const ModuleRegistration registered{describe()};`
struct ModuleRegistration {
  explicit ModuleRegistration(ModuleDescriptor descriptor);
};

// Every registered module, by name. std::logic_error for two modules of one name.
const std::vector<ModuleDescriptor>& registered_modules();

// Builds the route table of every registered module, defines their status kinds in `transitions`, and
// installs the routes on the router. The table must live as long as the server.
std::unique_ptr<RouteTable> install_modules(Router& router, StatusTransitions& transitions);

// The badge counters and search providers of every module, for the pages that gather them.
std::vector<const BadgeCounter*> all_badge_counters();
std::vector<std::pair<std::string, const SearchProvider*>> all_search_providers();
const AttachmentSource* attachment_source(std::string_view reference_type);

}  // namespace mavoli::service
