#pragma once

#include <functional>
#include <span>
#include <string_view>
#include <vector>

#include "database.hpp"
#include "result.hpp"

namespace mavoli::service {

// One numbered step of the schema. Versions only ever grow; a released step is never edited, a change is a
// new step.
struct Migration {
  int version;
  std::string_view name;
  std::function<void(Connection&)> apply;
};

// Applies, in order, every migration whose version is not yet recorded in schema_migrations, each inside its
// own transaction together with its record, so a failing step leaves the database as the previous step left
// it. Running it again on an up-to-date database changes nothing.
Status apply_migrations(Connection& connection, std::span<const Migration> migrations);

// The versions recorded as applied, ascending.
std::vector<int> applied_migration_versions(Connection& connection);

// The service's own schema.
std::span<const Migration> service_migrations();

}  // namespace mavoli::service
