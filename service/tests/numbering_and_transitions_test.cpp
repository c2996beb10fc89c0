/*
 * Checks how records get their numbers and how their status may change. Numbers come from a
 * counter per project and kind, advanced inside the caller's transaction, so the tests run against
 * a real database file with competing connections, commits and rollbacks. Status moves come from a
 * table defined once per kind and then queried in memory: check reports an outcome, while require
 * returns the next status or throws. Misuse by the calling code, as opposed to a bad request, is
 * expected as std::logic_error.
 */
#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <thread>

#include "core/http_error.hpp"
#include "core/record_numbering.hpp"
#include "core/status_transitions.hpp"
#include "service_test_support.hpp"

namespace mavoli::service {
namespace {

using testing::TemporaryFolder;

// The organisation insert is ignored when the row exists, so this can be called for several
// projects in one database. The project's id serves as its name too.
void add_project(Connection& connection, const std::string& id) {
  connection
      .prepare("INSERT OR IGNORE INTO organisations (id, name, account_type) VALUES ('org', 'Org', 'host')")
      .run();
  connection.prepare("INSERT INTO projects (id, organisation_id, name) VALUES (?1, 'org', ?1)")
      .bind_all(id)
      .run();
}

TEST(RecordNumbering, FormatsWithPrefixAndPadding) {
  struct Case {
    std::string prefix;
    std::int64_t value;
    int width;
    std::string expected;
  };
  // The width is a minimum: 42 is padded to 042, while 1000 at width 3 keeps its four digits.
  const std::vector<Case> cases = {
      {"PTW", 1, 3, "PTW-001"},     {"PTW", 42, 3, "PTW-042"},        {"PTW", 999, 3, "PTW-999"},
      {"PTW", 1000, 3, "PTW-1000"}, {"HBC-RFI", 7, 3, "HBC-RFI-007"}, {"VAR", 5, 1, "VAR-5"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(format_record_number(c.prefix, c.value, c.width), c.expected) << c.prefix << " " << c.value;
  }
}

TEST(RecordNumbering, ConcurrentWritersGetEveryNumberOnce) {
  TemporaryFolder folder;
  const auto file = folder.path() / "db.sqlite";
  {
    // The inner scope closes the setup connection before the writers open theirs.
    auto setup = testing::open_migrated(file);
    add_project(setup, "p1");
    add_project(setup, "p2");
  }
  constexpr int kThreads = 4;
  constexpr int kEach = 25;
  // The outer vector has its full size before a thread starts and each thread appends to its own
  // list, so no lock is needed.
  std::vector<std::vector<std::string>> taken(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // The index is captured by value because the loop changes t while the threads run.
    threads.emplace_back([&, t] {
      auto connection = *Connection::open(file.string());
      for (int i = 0; i < kEach; ++i) {
        // Taking the number and committing form one transaction, so another writer cannot be given
        // the same value in between.
        Transaction transaction(connection);
        taken[t].push_back(next_record_number(connection, "p1", "permit", "PTW"));
        transaction.commit();
      }
    });
  }
  for (auto& thread : threads) thread.join();

  std::set<std::string> all;
  for (const auto& list : taken) all.insert(list.begin(), list.end());
  // The set drops duplicates, so 4 threads with 25 numbers each leave 100 entries only if no
  // number was given twice.
  ASSERT_EQ(all.size(), static_cast<std::size_t>(kThreads * kEach));
  // The set sorts as text, which agrees with number order here because 1 to 100 are all padded to
  // three digits. With the count of 100, these ends show there are no gaps.
  EXPECT_EQ(*all.begin(), "PTW-001");
  EXPECT_EQ(*all.rbegin(), "PTW-100");

  // Each project and each kind counts on its own.
  auto connection = *Connection::open(file.string());
  Transaction transaction(connection);
  EXPECT_EQ(next_record_number(connection, "p2", "permit", "PTW"), "PTW-001");
  EXPECT_EQ(next_record_number(connection, "p1", "incident", "INC"), "INC-001");
  EXPECT_EQ(next_record_number(connection, "p1", "permit", "PTW"), "PTW-101");
  transaction.commit();
}

TEST(RecordNumbering, RolledBackRecordGivesItsNumberBackAndOutsideATransactionIsRefused) {
  TemporaryFolder folder;
  auto connection = testing::open_migrated(folder.path() / "db.sqlite");
  add_project(connection, "p1");
  {
    // This transaction ends without a commit, which undoes the counter's step, so the next block
    // gets 1 again.
    Transaction transaction(connection);
    EXPECT_EQ(next_sequence_value(connection, "p1", "permit"), 1);
  }
  {
    Transaction transaction(connection);
    EXPECT_EQ(next_sequence_value(connection, "p1", "permit"), 1);
    transaction.commit();
  }
  // The block above has closed its transaction, so none is open here.
  EXPECT_THROW(next_sequence_value(connection, "p1", "permit"), std::logic_error);
}

StatusTransitions permit_transitions() {
  StatusTransitions transitions;
  transitions.define("permit", {
                                   {"submit", {"draft"}, "pending_approval"},
                                   {"approve", {"pending_approval"}, "approved"},
                                   {"reject", {"pending_approval"}, "rejected"},
                                   {"revise", {"rejected"}, "draft"},
                                   {"close", {"approved", "rejected"}, "closed_out"},
                               });
  return transitions;
}

// An action the table lacks gives 400, and a known action from the wrong status gives 409. For
// example, "approve" exists but does not start from "draft".
TEST(StatusTransitions, AllowsOnlyTheTabledMoves) {
  const auto transitions = permit_transitions();
  struct Case {
    std::string from;
    std::string action;
    int status;
    std::string next;
  };
  const std::vector<Case> cases = {
      {"draft", "submit", 200, "pending_approval"},
      {"pending_approval", "approve", 200, "approved"},
      {"pending_approval", "reject", 200, "rejected"},
      {"rejected", "close", 200, "closed_out"},
      {"approved", "close", 200, "closed_out"},
      {"draft", "approve", 409, ""},
      {"closed_out", "submit", 409, ""},
      {"approved", "approve", 409, ""},
      {"draft", "delete_everything", 400, ""},
      {"draft", "", 400, ""},
  };
  for (const auto& c : cases) {
    const auto outcome = transitions.check("permit", c.from, c.action);
    EXPECT_EQ(outcome.status, c.status) << c.from << " --" << c.action << "-->";
    EXPECT_EQ(outcome.next_status, c.next) << c.from << " --" << c.action << "-->";
    if (c.status != 200) {
      EXPECT_FALSE(outcome.error.empty());
    }
  }
  EXPECT_EQ(transitions.actions_from("permit", "pending_approval"),
            (std::vector<std::string>{"approve", "reject"}));
  EXPECT_TRUE(transitions.actions_from("permit", "closed_out").empty());
}

TEST(StatusTransitions, RequireThrowsTheOutcomeAndDefinitionMistakesAreCaught) {
  const auto transitions = permit_transitions();
  EXPECT_EQ(transitions.require("permit", "draft", "submit"), "pending_approval");
  try {
    transitions.require("permit", "draft", "approve");
    FAIL() << "an illegal move must throw";
  } catch (const HttpError& error) {
    EXPECT_EQ(error.status(), 409);
  }
  StatusTransitions again = permit_transitions();
  // The kind "permit" already has its table in this object, so a second definition throws.
  EXPECT_THROW(again.define("permit", {}), std::logic_error);
  StatusTransitions duplicate;
  // The two "go" rows start from different statuses, yet an action may appear only once per kind.
  // Several starting statuses belong in one row, as "close" has them.
  EXPECT_THROW(duplicate.define("x", {{"go", {"a"}, "b"}, {"go", {"b"}, "c"}}), std::logic_error);
  // A kind that was never defined throws instead of giving a 400 outcome.
  EXPECT_THROW(transitions.check("undefined_kind", "a", "go"), std::logic_error);
}

}  // namespace
}  // namespace mavoli::service
