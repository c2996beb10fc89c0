/*
 * Gives the tests a temporary folder, a database with its schema in place and a text dump to
 * compare database states. Setup failures are thrown as exceptions, which end the calling test.
 * open_migrated and dump_database each open their own connection, so a file can be dumped while a
 * test holds it open.
 */
#include "service_test_support.hpp"

#include "core/schema_setup.hpp"

#include <gtest/gtest.h>
#include <sodium.h>

#include <cstdlib>
#include <vector>

#include "core/migrations.hpp"

namespace mavoli::service::testing {

TemporaryFolder::TemporaryFolder() {
  // sodium_init returns 1 when the library is already initialised, so only a negative result is a
  // failure.
  if (sodium_init() < 0) throw std::runtime_error("libsodium could not be initialised");
  std::string pattern = (std::filesystem::temp_directory_path() / "mavoli-service-test-XXXXXX").string();
  // mkdtemp overwrites the six X's in place, so path_ can be taken from pattern only afterwards.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TemporaryFolder::~TemporaryFolder() {
  // With an error_code, remove_all reports failure without throwing from the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

Connection open_migrated(const std::filesystem::path& file) {
  auto connection = Connection::open(file.string());
  if (!connection) throw std::runtime_error(connection.error().message);
  auto migrated = prepare_schema(*connection, registered_modules());
  if (!migrated) throw std::runtime_error(migrated.error().message);
  return std::move(connection).value();
}

std::string dump_database(const std::filesystem::path& file) {
  auto connection = Connection::open(file.string());
  if (!connection) throw std::runtime_error(connection.error().message);
  std::vector<std::string> tables;
  auto list = connection->prepare(
      "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' ORDER BY name");
  while (list.step()) tables.push_back(list.text(0));
  std::string dump;
  for (const auto& table : tables) {
    dump += "== " + table + "\n";
    // Table names come from sqlite_master of our own test database, not from outside input.
    auto rows = connection->prepare("SELECT * FROM \"" + table + "\" ORDER BY rowid");
    while (rows.step()) {
      for (int column = 0; column < rows.column_count(); ++column) {
        dump += rows.is_null(column) ? std::string("NULL") : rows.text(column);
        dump += '|';
      }
      dump += '\n';
    }
  }
  return dump;
}

}  // namespace mavoli::service::testing
