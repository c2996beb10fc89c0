/*
 * Brings the tables to their current shape through migrations, then makes the permission rows
 * match the catalogue compiled into the program. The migrations come first because the
 * synchronisation writes to a permissions table that it does not create itself. The first
 * migration that fails ends the run, and its error goes back to the caller.
 */
#include "schema_setup.hpp"

#include "migrations.hpp"
#include "permission_catalogue.hpp"

namespace mavoli::service {

void synchronise_permission_catalogue(Connection& connection) {
  Transaction transaction(connection);
  // A temporary table belongs to its connection and can outlive this transaction, so a second call
  // on the same connection may find it; it is emptied before use.
  connection.exec("CREATE TEMP TABLE IF NOT EXISTS defined_permissions (id TEXT PRIMARY KEY)");
  connection.exec("DELETE FROM defined_permissions");
  for (const auto& permission : permission_catalogue()) {
    const auto id = permission_id(permission.scope, permission.key);
    // IS NOT also compares NULLs, so an existing row is rewritten only when one of its columns
    // really differs.
    connection.run(
        "INSERT INTO permissions (id, scope, name, category, tool_key) VALUES (?1, ?2, ?3, ?4, ?5) "
        "ON CONFLICT (id) DO UPDATE SET scope = excluded.scope, name = excluded.name, "
        "  category = excluded.category, tool_key = excluded.tool_key "
        "WHERE permissions.scope IS NOT excluded.scope OR permissions.name IS NOT excluded.name "
        "  OR permissions.category IS NOT excluded.category OR permissions.tool_key IS NOT excluded.tool_key",
        id, scope_word(permission.scope), permission.key, permission.category, permission.tool_key);
    connection.run("INSERT INTO defined_permissions (id) VALUES (?1)", id);
  }
  // Must follow the loop: only once all the defined ids are listed are the unlisted rows the
  // obsolete ones.
  connection.run("DELETE FROM permissions WHERE id NOT IN (SELECT id FROM defined_permissions)");
  connection.exec("DELETE FROM defined_permissions");
  transaction.commit();
}

Status prepare_schema(Connection& connection, const std::vector<ModuleDescriptor>& modules) {
  if (auto migrated = apply_migrations(connection, kCoreModule, service_migrations()); !migrated)
    return migrated.error();
  for (const auto& module : modules) {
    if (module.migrations.empty()) continue;
    if (auto migrated = apply_migrations(connection, module.name, module.migrations); !migrated)
      return migrated.error();
  }
  try {
    synchronise_permission_catalogue(connection);
  } catch (const DatabaseError& error) {
    return Error{std::string("cannot synchronise the permission catalogue: ") + error.what()};
  }
  return done();
}

}  // namespace mavoli::service
