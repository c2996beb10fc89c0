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

// The module that owns the service's shared tables (identity, sessions, outbox, numbering, settings).
inline constexpr std::string_view kCoreModule = "core";

// Applies, in order, every migration of `module` whose version is not yet recorded for it in
// module_migrations, each inside its own transaction together with its record, so a failing step leaves the
// database as the previous step left it. Running it again on an up-to-date database changes nothing. Each
// module numbers its own steps from 1.
Status apply_migrations(Connection& connection, std::string_view module, std::span<const Migration> migrations);

// The core module's steps (the service's shared schema).
inline Status apply_migrations(Connection& connection, std::span<const Migration> migrations) {
  return apply_migrations(connection, kCoreModule, migrations);
}

// The versions recorded as applied for `module`, ascending.
std::vector<int> applied_migration_versions(Connection& connection, std::string_view module);

// The service's shared schema (module "core").
std::span<const Migration> service_migrations();

}  // namespace mavoli::service
