#pragma once

#include <vector>

#include "database.hpp"
#include "module.hpp"
#include "result.hpp"

namespace mavoli::service {

// Brings a database up to date at start: the core steps, then each module's own steps (in module name
// order), then the permission catalogue as the code defines it.
Status prepare_schema(Connection& connection, const std::vector<ModuleDescriptor>& modules);

// Makes the permissions table equal to the catalogue in the code, in one transaction: a key added in a
// later release reaches an existing database, a changed category or tool is updated, a key no longer defined
// is removed with its grants. Running it twice changes nothing.
void synchronise_permission_catalogue(Connection& connection);

}  // namespace mavoli::service
