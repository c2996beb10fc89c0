#include "migrations.hpp"

#include <set>
#include <string>

namespace mavoli::service {

std::vector<int> applied_migration_versions(Connection& connection) {
  std::vector<int> versions;
  auto statement = connection.prepare("SELECT version FROM schema_migrations ORDER BY version");
  while (statement.step()) versions.push_back(static_cast<int>(statement.integer(0)));
  return versions;
}

Status apply_migrations(Connection& connection, std::span<const Migration> migrations) {
  try {
    connection.exec(
        "CREATE TABLE IF NOT EXISTS schema_migrations ("
        " version INTEGER PRIMARY KEY,"
        " name TEXT NOT NULL,"
        " applied_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ','now')))");
  } catch (const DatabaseError& error) {
    return Error{std::string("cannot create schema_migrations: ") + error.what()};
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
      auto applied = connection.prepare("SELECT 1 FROM schema_migrations WHERE version = ?1");
      applied.bind_all(migration.version);
      if (applied.step()) continue;  // the transaction rolls back: nothing was changed
      migration.apply(connection);
      connection.prepare("INSERT INTO schema_migrations (version, name) VALUES (?1, ?2)")
          .bind_all(migration.version, migration.name)
          .run();
      transaction.commit();
    } catch (const std::exception& error) {
      return Error{"migration " + std::to_string(migration.version) + " (" + std::string(migration.name) +
                   ") failed: " + error.what()};
    }
  }
  return done();
}

}  // namespace mavoli::service
