#include "migrations.hpp"

#include <set>
#include <string>

namespace mavoli::service {

namespace {

// Databases made before steps were recorded per module kept one list, schema_migrations, of what are now the
// core module's steps: they move over once, in one transaction, so those steps are not applied again.
void record_steps_per_module(Connection& connection) {
  Transaction transaction(connection);
  connection.exec(
      "CREATE TABLE IF NOT EXISTS module_migrations ("
      " module TEXT NOT NULL,"
      " version INTEGER NOT NULL,"
      " name TEXT NOT NULL,"
      " applied_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ','now')),"
      " PRIMARY KEY (module, version))");
  if (connection.exists("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'schema_migrations'")) {
    connection.run(
        "INSERT OR IGNORE INTO module_migrations (module, version, name, applied_at) "
        "SELECT ?1, version, name, applied_at FROM schema_migrations",
        kCoreModule);
    connection.exec("DROP TABLE schema_migrations");
  }
  transaction.commit();
}

}  // namespace

std::vector<int> applied_migration_versions(Connection& connection, std::string_view module) {
  std::vector<int> versions;
  auto statement = connection.prepare("SELECT version FROM module_migrations WHERE module = ?1 ORDER BY version");
  statement.bind_all(module);
  while (statement.step()) versions.push_back(static_cast<int>(statement.integer(0)));
  return versions;
}

Status apply_migrations(Connection& connection, std::string_view module, std::span<const Migration> migrations) {
  try {
    record_steps_per_module(connection);
  } catch (const DatabaseError& error) {
    return Error{std::string("cannot create module_migrations: ") + error.what()};
  }

  int previous = 0;
  for (const auto& migration : migrations) {
    if (migration.version <= previous) {
      return Error{"migration versions must increase: " + std::to_string(migration.version) + " after " +
                   std::to_string(previous)};
    }
    previous = migration.version;
  }

  for (const auto& migration : migrations) {
    try {
      Transaction transaction(connection);
      // Checked inside the transaction so two processes starting on one database cannot both apply a step.
      if (connection.exists("SELECT 1 FROM module_migrations WHERE module = ?1 AND version = ?2", module,
                            migration.version)) {
        continue;  // the transaction rolls back: nothing was changed
      }
      migration.apply(connection);
      connection.run("INSERT INTO module_migrations (module, version, name) VALUES (?1, ?2, ?3)", module,
                     migration.version, migration.name);
      transaction.commit();
    } catch (const std::exception& error) {
      return Error{std::string(module) + " migration " + std::to_string(migration.version) + " (" +
                   std::string(migration.name) + ") failed: " + error.what()};
    }
  }
  return done();
}

}  // namespace mavoli::service
