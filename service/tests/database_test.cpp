#include <gtest/gtest.h>

#include <stdexcept>

#include "core/migrations.hpp"
#include "service_test_support.hpp"

namespace mavoli::service {
namespace {

using testing::TemporaryFolder;

TEST(Migrations, ApplyOnceAndAgainWithoutChange) {
  TemporaryFolder folder;
  const auto file = folder.path() / "db.sqlite";
  auto connection = testing::open_migrated(file);
  const auto versions = applied_migration_versions(connection);
  ASSERT_EQ(versions.size(), service_migrations().size());
  EXPECT_EQ(versions.back(), service_migrations().back().version);

  const auto before = testing::dump_database(file);
  ASSERT_TRUE(apply_migrations(connection, service_migrations()).ok());
  EXPECT_EQ(testing::dump_database(file), before);
}

TEST(Migrations, FailingStepLeavesEarlierStepsAndNothingOfItself) {
  TemporaryFolder folder;
  auto connection = *Connection::open((folder.path() / "db.sqlite").string());
  const std::vector<Migration> broken = {
      {1, "first", [](Connection& c) { c.exec("CREATE TABLE first_table (x INTEGER)"); }},
      {2, "second",
       [](Connection& c) {
         c.exec("CREATE TABLE second_table (x INTEGER)");
         throw std::runtime_error("disk on fire");
       }},
  };
  const auto outcome = apply_migrations(connection, broken);
  ASSERT_FALSE(outcome.ok());
  EXPECT_NE(outcome.error().message.find("disk on fire"), std::string::npos);
  EXPECT_EQ(applied_migration_versions(connection), std::vector<int>{1});
  auto second = connection.prepare("SELECT count(*) FROM sqlite_master WHERE name = 'second_table'");
  second.step();
  EXPECT_EQ(second.integer(0), 0);

  const std::vector<Migration> fixed = {
      broken[0], {2, "second", [](Connection& c) { c.exec("CREATE TABLE second_table (x INTEGER)"); }}};
  ASSERT_TRUE(apply_migrations(connection, fixed).ok());
  EXPECT_EQ(applied_migration_versions(connection), (std::vector<int>{1, 2}));
}

TEST(Migrations, RefusesVersionsOutOfOrder) {
  TemporaryFolder folder;
  auto connection = *Connection::open((folder.path() / "db.sqlite").string());
  const std::vector<Migration> unordered = {{2, "b", [](Connection&) {}}, {1, "a", [](Connection&) {}}};
  EXPECT_FALSE(apply_migrations(connection, unordered).ok());
  EXPECT_TRUE(applied_migration_versions(connection).empty());
}

TEST(Database, ConnectionSettingsAreInForce) {
  TemporaryFolder folder;
  auto connection = testing::open_migrated(folder.path() / "db.sqlite");
  auto mode = connection.prepare("PRAGMA journal_mode");
  mode.step();
  EXPECT_EQ(mode.text(0), "wal");
  // Foreign keys are enforced: a project of an organisation that does not exist is refused.
  try {
    connection.prepare("INSERT INTO projects (id, organisation_id, name) VALUES ('p', 'missing', 'x')").run();
    FAIL() << "insert should have been refused";
  } catch (const DatabaseError& error) {
    EXPECT_TRUE(error.is_constraint_violation());
  }
}

TEST(Database, TransactionRollsBackWhenLeftUncommitted) {
  TemporaryFolder folder;
  auto connection = testing::open_migrated(folder.path() / "db.sqlite");
  try {
    Transaction transaction(connection);
    connection.prepare("INSERT INTO organisations (id, name, account_type) VALUES ('o1', 'A', 'host')").run();
    connection.prepare("INSERT INTO organisations (id, name, account_type) VALUES ('o2', 'B', 'neither')")
        .run();
    transaction.commit();
  } catch (const DatabaseError&) {
  }
  auto count = connection.prepare("SELECT count(*) FROM organisations");
  count.step();
  EXPECT_EQ(count.integer(0), 0);
  EXPECT_FALSE(connection.in_transaction());
}

TEST(Database, BoundTextComesBackExactly) {
  TemporaryFolder folder;
  auto connection = testing::open_migrated(folder.path() / "db.sqlite");
  const std::vector<std::string> values = {
      "'; DROP TABLE organisations; --",
      "Robert'); DELETE FROM users WHERE ('1'='1",
      std::string("nul\0inside", 10),
      "Ngā mihi — Café ☕",
  };
  for (std::size_t i = 0; i < values.size(); ++i) {
    const auto id = "o" + std::to_string(i);
    connection.prepare("INSERT INTO organisations (id, name, account_type) VALUES (?1, ?2, 'guest')")
        .bind_all(id, values[i])
        .run();
    auto read = connection.prepare("SELECT name FROM organisations WHERE id = ?1");
    read.bind_all(id);
    ASSERT_TRUE(read.step());
    EXPECT_EQ(read.text(0), values[i]);
  }
  auto tables = connection.prepare("SELECT count(*) FROM sqlite_master WHERE name = 'organisations'");
  tables.step();
  EXPECT_EQ(tables.integer(0), 1);
}

}  // namespace
}  // namespace mavoli::service
