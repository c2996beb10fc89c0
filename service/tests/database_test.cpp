/*
 * Exercises the database layer directly on SQLite files in temporary folders, without sending
 * requests to the service. The migration tests use apply_migrations, which runs and records one
 * module's numbered steps, and prepare_schema, which brings the registered modules and the
 * permission catalogue up to date. The others cover connection settings, rollback, savepoints,
 * statement reuse and exact storage of text. Each test has its own database and declares the
 * folder before the connection, so that the connection is destroyed first.
 */
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <stdexcept>

#include "core/migrations.hpp"
#include "core/permission_catalogue.hpp"
#include "core/schema_setup.hpp"
#include "service_test_support.hpp"

namespace mavoli::service {
namespace {

using testing::TemporaryFolder;

TEST(Migrations, ApplyOnceAndAgainWithoutChange) {
  TemporaryFolder folder;
  const auto file = folder.path() / "db.sqlite";
  auto connection = testing::open_migrated(file);
  const auto versions = applied_migration_versions(connection, kCoreModule);
  ASSERT_EQ(versions.size(), service_migrations().size());
  // Matching sizes alone could hide a wrong step, so the last recorded version is compared with
  // the last one in the code as well.
  EXPECT_EQ(versions.back(), service_migrations().back().version);

  // Equal dumps before and after a second preparation mean that no step ran again and no further
  // record was written.
  const auto before = testing::dump_database(file);
  ASSERT_TRUE(prepare_schema(connection, registered_modules()).ok());
  EXPECT_EQ(testing::dump_database(file), before);
}

TEST(Migrations, EachModuleNumbersAndRecordsItsOwnSteps) {
  TemporaryFolder folder;
  // Opened bare, not through open_migrated, so no core step has run; that is why the core module's
  // list is expected to be empty at the end.
  auto connection = *Connection::open((folder.path() / "db.sqlite").string());
  // Both modules have a version 1. The two would collide if versions were recorded without the
  // module's name.
  const std::vector<Migration> permits = {{1, "permits", [](Connection& c) { c.exec("CREATE TABLE permits (x)"); }}};
  const std::vector<Migration> diary = {{1, "diary", [](Connection& c) { c.exec("CREATE TABLE diary (x)"); }},
                                        {2, "diary notes", [](Connection& c) { c.exec("CREATE TABLE notes (x)"); }}};
  ASSERT_TRUE(apply_migrations(connection, "permits", permits).ok());
  ASSERT_TRUE(apply_migrations(connection, "site_diary", diary).ok());
  EXPECT_EQ(applied_migration_versions(connection, "permits"), std::vector<int>{1});
  EXPECT_EQ(applied_migration_versions(connection, "site_diary"), (std::vector<int>{1, 2}));
  EXPECT_TRUE(applied_migration_versions(connection, kCoreModule).empty());
}

// A database from before steps were recorded per module lists its steps in schema_migrations; starting on it
// must adopt them as the core module's, not apply them again (which would fail on the existing tables).
TEST(Migrations, DatabaseRecordedTheOldWayKeepsWorking) {
  TemporaryFolder folder;
  const auto file = folder.path() / "db.sqlite";
  {
    // The first four core steps, recorded as they were then.
    auto connection = *Connection::open(file.string());
    // Taking only the first steps leaves the database behind the code, so preparing it later has
    // to adopt the old records and also apply the steps that follow them.
    ASSERT_TRUE(apply_migrations(connection, kCoreModule, service_migrations().first(4)).ok());
    // Turns the present record of steps back into the old form. The copy takes all rows of
    // module_migrations without looking at the module, which is right only because nothing but
    // core steps has run here.
    connection.exec(
        "CREATE TABLE schema_migrations (version INTEGER PRIMARY KEY, name TEXT NOT NULL, applied_at TEXT NOT NULL "
        "DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ','now')));"
        "INSERT INTO schema_migrations (version, name) SELECT version, name FROM module_migrations;"
        "DROP TABLE module_migrations;");
    // A row that must survive: if the tables were rebuilt instead of adopted, it would be lost.
    connection.exec("INSERT INTO organisations (id, name, account_type) VALUES ('o1', 'Kept', 'host')");
  }
  // The first connection closed with its block, so this one stands for the next start on the same
  // file.
  auto connection = *Connection::open(file.string());
  const auto prepared = prepare_schema(connection, registered_modules());
  ASSERT_TRUE(prepared.ok()) << prepared.error().message;
  EXPECT_EQ(applied_migration_versions(connection, kCoreModule).size(), service_migrations().size());
  EXPECT_EQ(connection.single_text("SELECT name FROM organisations WHERE id = 'o1'"), "Kept");
  EXPECT_TRUE(connection.exists("SELECT 1 FROM sqlite_master WHERE name = 'status_history'"));
  // The old table must be gone once its records are adopted, leaving a single place that says
  // which steps have run.
  EXPECT_FALSE(connection.exists("SELECT 1 FROM sqlite_master WHERE name = 'schema_migrations'"));
}

// The catalogue follows the code on every start: a key added in a later release, a changed grouping and a
// retired key all reach a database whose catalogue step ran long ago.
TEST(PermissionCatalogue, ExistingDatabaseFollowsTheCode) {
  TemporaryFolder folder;
  const auto file = folder.path() / "db.sqlite";
  auto connection = testing::open_migrated(file);
  // Compared as sorted lines: a key put back is a new row, at the end of the table.
  const auto sorted_dump = [&] {
    std::istringstream text(testing::dump_database(file));
    // A multiset keeps repeated lines, so a row that was wrongly doubled would still show up as a
    // difference; a plain set would hide it.
    std::multiset<std::string> lines;
    for (std::string line; std::getline(text, line);) lines.insert(line);
    return lines;
  };
  const auto expected = sorted_dump();
  // One change of each kind: a key missing, a key with an outdated category, and a key the code
  // does not know. Preparing the schema has to restore the first, correct the second and remove
  // the third.
  connection.exec(
      "DELETE FROM permissions WHERE id = 'project.can_view_permits';"
      "UPDATE permissions SET category = 'old grouping' WHERE id = 'organisation.can_view_billing';"
      "INSERT INTO permissions (id, scope, name, category, tool_key) "
      "  VALUES ('project.can_fly', 'project', 'can_fly', 'air', 'air')");
  ASSERT_TRUE(prepare_schema(connection, registered_modules()).ok());
  EXPECT_EQ(sorted_dump(), expected);
  // The expected dump came from the database itself, so it cannot tell whether the catalogue was
  // complete to begin with. This ties the number of rows to the list in the code.
  EXPECT_EQ(connection.single_integer("SELECT count(*) FROM permissions"),
            static_cast<std::int64_t>(permission_catalogue().size()));
}

TEST(Migrations, FailingStepLeavesEarlierStepsAndNothingOfItself) {
  TemporaryFolder folder;
  auto connection = *Connection::open((folder.path() / "db.sqlite").string());
  // The second step creates its table before throwing, so there is something to undo. SQLite can
  // roll back a CREATE TABLE like other changes, which is what lets a failed step vanish
  // completely.
  const std::vector<Migration> broken = {
      {1, "first", [](Connection& c) { c.exec("CREATE TABLE first_table (x INTEGER)"); }},
      {2, "second",
       [](Connection& c) {
         c.exec("CREATE TABLE second_table (x INTEGER)");
         throw std::runtime_error("disk on fire");
       }},
  };
  const auto outcome = apply_migrations(connection, "tool", broken);
  // The exception does not leave apply_migrations; it comes back as a failed outcome whose message
  // contains the thrown text.
  ASSERT_FALSE(outcome.ok());
  EXPECT_NE(outcome.error().message.find("disk on fire"), std::string::npos);
  // Step 1 remains applied and recorded although step 2 failed, so the steps are not one
  // transaction that stands or falls together.
  EXPECT_EQ(applied_migration_versions(connection, "tool"), std::vector<int>{1});
  auto second = connection.prepare("SELECT count(*) FROM sqlite_master WHERE name = 'second_table'");
  second.step();
  EXPECT_EQ(second.integer(0), 0);

  // Step 1 is passed in again unchanged. Running it a second time would fail, as first_table
  // already exists, so success shows that the retry went on from version 2.
  const std::vector<Migration> fixed = {
      broken[0], {2, "second", [](Connection& c) { c.exec("CREATE TABLE second_table (x INTEGER)"); }}};
  ASSERT_TRUE(apply_migrations(connection, "tool", fixed).ok());
  EXPECT_EQ(applied_migration_versions(connection, "tool"), (std::vector<int>{1, 2}));
}

TEST(Migrations, RefusesVersionsOutOfOrder) {
  TemporaryFolder folder;
  auto connection = *Connection::open((folder.path() / "db.sqlite").string());
  // The steps do nothing, so only their numbering can cause the refusal. Nothing may be recorded
  // either, not even version 2, which comes first in the list.
  const std::vector<Migration> unordered = {{2, "b", [](Connection&) {}}, {1, "a", [](Connection&) {}}};
  EXPECT_FALSE(apply_migrations(connection, "tool", unordered).ok());
  EXPECT_TRUE(applied_migration_versions(connection, "tool").empty());
}

TEST(Database, ConnectionSettingsAreInForce) {
  TemporaryFolder folder;
  auto connection = testing::open_migrated(folder.path() / "db.sqlite");
  auto mode = connection.prepare("PRAGMA journal_mode");
  mode.step();
  EXPECT_EQ(mode.text(0), "wal");
  // Foreign keys are enforced: a project of an organisation that does not exist is refused.
  try {
    // SQLite normally leaves foreign keys off until a connection turns them on, so without that
    // setting this insert would simply succeed.
    connection.prepare("INSERT INTO projects (id, organisation_id, name) VALUES ('p', 'missing', 'x')").run();
    // Reached only if the insert went through; without it a missing exception would pass as
    // success.
    FAIL() << "insert should have been refused";
  } catch (const DatabaseError& error) {
    EXPECT_TRUE(error.is_constraint_violation());
  }
}

TEST(Database, TransactionRollsBackWhenLeftUncommitted) {
  TemporaryFolder folder;
  auto connection = testing::open_migrated(folder.path() / "db.sqlite");
  // The first insert is valid and the second is refused for its account_type, so commit() is not
  // reached. Leaving the block destroys the transaction, which takes o1 back as well. The
  // exception is swallowed because the count of 0 below is the real check.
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

TEST(Database, NestedTransactionsAreSavepoints) {
  TemporaryFolder folder;
  auto connection = testing::open_migrated(folder.path() / "db.sqlite");
  // ?1 appears twice in the statement, so the one bound value serves as both id and name.
  const auto add = [&](const char* id) {
    connection.run("INSERT INTO organisations (id, name, account_type) VALUES (?1, ?1, 'host')", id);
  };
  {
    Transaction outer(connection);
    add("kept");
    {
      // SQLite does not accept a BEGIN inside an open transaction, so the inner one has to be a
      // savepoint; nested() tells the two kinds apart.
      Transaction inner(connection);
      EXPECT_TRUE(inner.nested());
      add("undone");
    }  // left without commit: only its own row goes
    {
      Transaction inner(connection);
      add("inner-committed");
      inner.commit();
    }
    outer.commit();
  }
  {
    Transaction outer(connection);
    // Declared after outer and therefore destroyed before it. Its commit only releases the
    // savepoint, and whether the row lasts is still up to the outer transaction.
    Transaction inner(connection);
    add("lost-with-outer");
    inner.commit();
  }  // the outer one rolls back, taking the committed savepoint with it
  // Of the four rows added two remain: undone went with its savepoint and lost-with-outer with its
  // outer transaction.
  EXPECT_EQ(connection.rows("SELECT id FROM organisations ORDER BY id", [](Statement& s) { return s.text("id"); }),
            (std::vector<std::string>{"inner-committed", "kept"}));
  EXPECT_FALSE(connection.in_transaction());
}

TEST(Database, StatementsAreReusedAndNestedUseGetsItsOwn) {
  TemporaryFolder folder;
  auto connection = testing::open_migrated(folder.path() / "db.sqlite");
  for (const char* id : {"a", "b", "c"}) {
    connection.run("INSERT INTO organisations (id, name, account_type) VALUES (?1, ?1, 'host')", id);
  }
  const std::string sql = "SELECT id FROM organisations WHERE id >= ?1 ORDER BY id";
  // Read after the inserts, so that their statement is already included and only the use of sql
  // can raise the number.
  const auto cached = connection.cached_statement_count();
  std::vector<std::string> pairs;
  {
    auto outer = connection.prepare(sql);
    outer.bind_all("b");
    // Bound to b, the outer query yields b and then c, while the inner one starts afresh at a each
    // time, giving ba and ca. With one shared statement, binding a for the inner query would have
    // lost the outer one's place.
    while (outer.step()) {
      // The same SQL while the outer statement is mid-way: a separate statement, the outer keeps its place.
      auto inner = connection.prepare(sql);
      inner.bind_all("a");
      ASSERT_TRUE(inner.step());
      pairs.push_back(outer.text("id") + inner.text("id"));
    }
  }
  EXPECT_EQ(pairs, (std::vector<std::string>{"ba", "ca"}));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(connection.single_text(sql, "c"), "c");
  // Two statements for the same SQL were in use at once, yet the cache ends up only one larger,
  // and the three single_text calls after the loop added nothing to it.
  EXPECT_EQ(connection.cached_statement_count(), cached + 1);
  EXPECT_TRUE(connection.exists("SELECT 1 FROM organisations WHERE id = ?1", "a"));
  EXPECT_FALSE(connection.exists("SELECT 1 FROM organisations WHERE id = ?1", "z"));
  EXPECT_EQ(connection.single_integer("SELECT count(*) FROM organisations"), 3);
  auto row = connection.prepare("SELECT id, name AS title FROM organisations WHERE id = 'a'");
  ASSERT_TRUE(row.step());
  EXPECT_EQ(row.text("title"), "a");
  // Columns are found by the name they have in the result. The alias title has replaced name, so
  // asking for name throws instead of giving back an empty text.
  EXPECT_THROW(row.text("name"), std::logic_error);
}

TEST(Database, BoundTextComesBackExactly) {
  TemporaryFolder folder;
  auto connection = testing::open_migrated(folder.path() / "db.sqlite");
  // Values that would come back changed if text were pasted into the SQL, cut at a zero byte or
  // mishandled as UTF-8. The explicit length of 10 counts three letters, the zero byte and six
  // more letters; without it the string would end after nul.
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
  // The first value spells out a DROP of this very table, so finding the table still there
  // confirms that bound text is stored and not run.
  auto tables = connection.prepare("SELECT count(*) FROM sqlite_master WHERE name = 'organisations'");
  tables.step();
  EXPECT_EQ(tables.integer(0), 1);
}

}  // namespace
}  // namespace mavoli::service
