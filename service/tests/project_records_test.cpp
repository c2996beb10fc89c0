// The project-record kit: records are read only within their project, numbers are taken with the insert, and
// status changes are checked, compare-and-set and written to the history.

#include "core/project_records.hpp"

#include <gtest/gtest.h>

#include "core/http_error.hpp"
#include "service_test_support.hpp"

namespace mavoli::service {
namespace {

using testing::TemporaryFolder;

// Exercises the record helpers directly on a database file, without the HTTP service. The fixture
// creates a small permits table, two transitions and a project whose caller holds both permit
// keys. Tests then load records, insert numbered ones and apply status changes through those
// shared members. Refusals arrive as HttpError with a status, while a broken table constraint
// arrives as DatabaseError.
constexpr RecordTable kPermits{"permits", "permit"};

class ProjectRecordsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Permits 'a' and 'b' carry the same number in different projects, which the UNIQUE pair
    // allows. 'a' waits for approval in p1, and 'b' is the foreign record for tests that act
    // through p1.
    db_.exec(
        "INSERT INTO organisations (id, name, account_type) VALUES ('org', 'Org', 'host'), ('other', 'Other', 'host');"
        "INSERT INTO projects (id, organisation_id, name) VALUES ('p1', 'org', 'One'), ('p2', 'org', 'Two');"
        "INSERT INTO users (id, email) VALUES ('u1', 'u1@example.com');"
        "CREATE TABLE permits (id TEXT PRIMARY KEY, project_id TEXT NOT NULL, number TEXT NOT NULL, "
        "  status TEXT NOT NULL, UNIQUE (project_id, number));"
        "INSERT INTO permits VALUES ('a', 'p1', 'PTW-001', 'pending_approval'), ('b', 'p2', 'PTW-001', 'draft');");
    // An entry names the action, the statuses it may start from, the status it leads to and the
    // permission it needs. From pending_approval, approve is possible and close is not.
    transitions_.define("permit", {{"approve", {"pending_approval"}, "approved", "can_manage_permits"},
                                   {"close", {"approved"}, "closed_out", "can_manage_permits"}});
    project_.permissions.grant("permits", "can_view_permits");
    project_.permissions.grant("permits", "can_manage_permits");
  }

  // The insert runs inside the callback with the number just taken, so an exception from it can
  // undo both together. Returns that number.
  std::string insert_permit(const std::string& project, const std::string& id) {
    return insert_numbered(db_, NumberingScope::project(project), "permit", "PTW", [&](const std::string& number) {
      db_.run("INSERT INTO permits VALUES (?1, ?2, ?3, 'draft')", id, project, number);
    });
  }

  // Declared before the connection because members are built in order and destroyed in reverse:
  // the folder exists when the database is opened and outlives the connection.
  TemporaryFolder folder_;
  Connection db_ = testing::open_migrated(folder_.path() / "db.sqlite");
  StatusTransitions transitions_;
  RequestContext caller_{SignedInUser{"u1", "u1@example.com"}, {}, {}};
  ProjectAccess project_{"p1", "org", "Org", "One", std::nullopt, std::nullopt, false, std::nullopt, {}};
};

TEST_F(ProjectRecordsTest, RecordsAreReadOnlyWithinTheirProject) {
  EXPECT_EQ(load_project_record(db_, kPermits, "number, status", "p1", "a").text("status"), "pending_approval");
  for (const auto& [project, record] : std::vector<std::pair<std::string, std::string>>{{"p2", "a"}, {"p1", "b"}, {"p1", "zz"}}) {
    try {
      load_project_record(db_, kPermits, "number", project, record);
      // Reached only when the load did not throw, which would mean a record was read through the
      // wrong project or that a missing one was found.
      ADD_FAILURE() << record << " read through " << project;
    } catch (const HttpError& error) {
      EXPECT_EQ(error.status(), 404);
    }
  }
}

TEST_F(ProjectRecordsTest, NumbersAreTakenWithTheInsertAndGivenBackWhenItFails) {
  // The seeded permits were inserted without taking a number, so the first number for p1 would be
  // PTW-001 again and collide with 'a'.
  db_.exec("DELETE FROM permits");
  EXPECT_EQ(insert_permit("p1", "r1"), "PTW-001");
  // A failed insert (the id is taken) rolls its number back with it.
  EXPECT_THROW(insert_permit("p1", "r1"), DatabaseError);
  // The failed attempt had taken 002. Getting 002 here, and not 003, shows that it was given back.
  EXPECT_EQ(insert_permit("p1", "r2"), "PTW-002");
  EXPECT_EQ(insert_permit("p2", "r3"), "PTW-001");
  // The table refuses a number used twice in one project whatever the code does.
  EXPECT_THROW(db_.run("INSERT INTO permits VALUES ('r4', 'p1', 'PTW-002', 'draft')"), DatabaseError);

  // Organisation registers number per organisation.
  const auto numbered = [&](const char* organisation) {
    // The callback inserts nothing, yet the next call gets the next number, so the count does not
    // come from rows in a register table.
    return insert_numbered(db_, NumberingScope::organisation(organisation), "tender", "TND", [](const std::string&) {});
  };
  EXPECT_EQ(numbered("org"), "TND-001");
  EXPECT_EQ(numbered("org"), "TND-002");
  EXPECT_EQ(numbered("other"), "TND-001");
}

TEST_F(ProjectRecordsTest, StatusChangesAreCheckedAndRecorded) {
  const auto before = testing::dump_database(folder_.path() / "db.sqlite");
  ProjectAccess viewer = project_;
  // The copy brought both grants along, so the map is emptied first and then given the viewing key
  // alone.
  viewer.permissions = PermissionMap();
  viewer.permissions.grant("permits", "can_view_permits");
  ProjectAccess archived = project_;
  archived.archived_at = "2026-01-01T00:00:00Z";
  struct Refusal {
    std::string why;
    const ProjectAccess* project;
    StatusChange change;
    int status;
  };
  // Approving 'a' as project_ is valid, as the end of the test shows, and these rows depart from
  // that. The last one names a legal action, but the caller expects draft while the record is
  // pending_approval, so it gets 409.
  const std::vector<Refusal> refusals = {
      {"another project's record", &project_, {kPermits, "b", "approve"}, 404},
      {"without the action's key", &viewer, {kPermits, "a", "approve"}, 403},
      {"in an archived project", &archived, {kPermits, "a", "approve"}, 403},
      {"a record that does not exist", &project_, {kPermits, "zz", "approve"}, 404},
      {"an unknown action", &project_, {kPermits, "a", "fly"}, 400},
      {"not from this status", &project_, {kPermits, "a", "close"}, 409},
      {"the status changed meanwhile", &project_, {kPermits, "a", "approve", std::string("draft")}, 409},
  };
  for (const auto& refusal : refusals) {
    try {
      apply_status_change(db_, transitions_, caller_, *refusal.project, refusal.change);
      ADD_FAILURE() << refusal.why << " was allowed";
    } catch (const HttpError& error) {
      EXPECT_EQ(error.status(), refusal.status) << refusal.why;
    }
  }
  // Covers the history table as well as the permit. It also confirms that 'a' is still waiting for
  // approval, which the accepted change below needs.
  EXPECT_EQ(testing::dump_database(folder_.path() / "db.sqlite"), before);

  EXPECT_EQ(apply_status_change(db_, transitions_, caller_, project_,
                                {kPermits, "a", "approve", std::string("pending_approval"), std::string("Checked")}),
            "approved");
  EXPECT_EQ(db_.single_text("SELECT status FROM permits WHERE id = 'a'"), "approved");
  auto history = db_.prepare("SELECT kind, record_id, action, from_status, to_status, user_id, comment FROM status_history");
  ASSERT_TRUE(history.step());
  EXPECT_EQ(history.text("from_status") + ">" + history.text("to_status") + " by " + history.text("user_id") + ": " +
                history.text("comment"),
            "pending_approval>approved by u1: Checked");
  // Exactly one history row exists, the one for the accepted change.
  EXPECT_FALSE(history.step());
}

}  // namespace
}  // namespace mavoli::service
