/*
 * Runs the access checks directly against a migrated, seeded database in a temporary folder, with
 * no server involved. A request context is loaded for a seeded user, passed through the
 * membership, permission and writability checks, and the outcome is read as an HTTP status. A
 * check refuses by throwing HttpError, so returning normally counts as 200. The last test turns to
 * the seeding itself and compares database dumps around a failed run.
 */
#include <gtest/gtest.h>

#include "core/http_error.hpp"
#include "core/request_context.hpp"
#include "seed/demo_seed.hpp"
#include "service_test_support.hpp"

namespace mavoli::service {
namespace {

using testing::TemporaryFolder;

constexpr const char* kHarbourside = "0b6d2f4e-8a31-4c57-9e12-5f3a7c1d9e01";
constexpr const char* kSouthernCross = "3c9e7a12-54bd-4f0e-a6c8-2d1b9f4e7a02";
constexpr const char* kTower = "5e2a9d7c-1f43-4b86-a0d9-8c3e6f2b1a11";
constexpr const char* kArchived = "9d1b3f6a-7c25-4e08-b4a2-1e7d5c9f3b12";

// GoogleTest builds a new fixture object for each test, so every test migrates and seeds its own
// database and can't see what another one wrote.
class DemoAccessTest : public ::testing::Test {
 protected:
  // The database has to be migrated before it is seeded, and the emptiness check sits between the
  // two because seeding is meant for an empty database. A failed ASSERT here keeps the test body
  // from running.
  void SetUp() override {
    connection_.emplace(testing::open_migrated(folder_.path() / "db.sqlite"));
    ASSERT_TRUE(database_is_empty(db()));
    const auto seeded = seed_demo_data(db(), PasswordHasher(PasswordHasher::Cost::Fast), "pw-for-tests");
    ASSERT_TRUE(seeded.ok()) << seeded.error().message;
  }
  Connection& db() { return *connection_; }
  // Finds the user's id by e-mail and loads the context from that id. An unknown address or a
  // missing context throws, which ends the test with a failure that is not mistaken for a refusal.
  RequestContext context_of(const std::string& email) {
    auto lookup = db().prepare("SELECT id FROM users WHERE email = ?1");
    lookup.bind_all(email);
    if (!lookup.step()) throw std::runtime_error("no user " + email);
    auto context = load_request_context(db(), lookup.text(0));
    if (!context) throw std::runtime_error("no context for " + email);
    return std::move(*context);
  }
  // Turns a check into a number: 200 when nothing was thrown, otherwise the status carried by the
  // HttpError. Other exceptions pass through and fail the test.
  static int status_of(const std::function<void()>& check) {
    try {
      check();
      return 200;
    } catch (const HttpError& error) {
      return error.status();
    }
  }

  // Declared before the connection on purpose of order: members are destroyed in reverse, so the
  // connection closes before the folder that holds its file goes away.
  TemporaryFolder folder_;
  std::optional<Connection> connection_;
};

TEST_F(DemoAccessTest, ProjectPermissionsFollowMembershipAndTemplates) {
  struct Case {
    std::string email;
    std::string project;
    std::string permission;
    int expected;  // 200 held, 403 refused
  };
  const std::string sarah = "sarah.mitchell@harbourside.example";  // organisation administrator
  const std::string daniel = "daniel.nguyen@harbourside.example";  // project manager (project admin)
  const std::string liam = "liam.oconnor@harbourside.example";     // Site Supervisor: views permits only
  const std::string jake = "jake.thompson@southerncross-electrical.example";  // Subcontractor: no permits
  const std::string priya = "priya.sharma@kestrel-structural.example";        // Design Consultant template
  const std::vector<Case> cases = {
      {sarah, kTower, "can_manage_permissions", 200},
      {sarah, kArchived, "can_view_documents",
       200},  // administrators reach every project of their organisation
      {daniel, kArchived, "can_approve_variations", 200},
      {liam, kTower, "can_view_permits", 200},
      {liam, kTower, "can_create_permits", 403},
      {liam, kTower, "can_view_procurement", 403},
      {liam, kTower, "can_manage_settings", 403},
      {liam, kArchived, "can_view_documents", 403},  // not a member of that project
      {jake, kTower, "can_create_sds", 200},
      {jake, kTower, "can_view_permits", 403},
      {jake, kTower, "can_submit_progress_claims", 200},
      {jake, kTower, "can_manage_permits", 403},
      {jake, kTower, "can_approve_progress_claims", 403},
      {priya, kTower, "can_review_submittals", 200},
      {priya, kTower, "can_view_permits", 403},
  };
  for (const auto& c : cases) {
    const auto context = context_of(c.email);
    // Membership is checked first and its result feeds the permission check, so a 403 may come
    // from either. Liam on the archived project is stopped by the first, Liam creating permits in
    // the tower by the second.
    const int status = status_of([&] {
      const auto& project = require_project_member(context, kHarbourside, c.project);
      require_permission(project, c.permission);
    });
    EXPECT_EQ(status, c.expected) << c.email << " " << c.permission;
  }
}

TEST_F(DemoAccessTest, OrganisationMembershipAndPathChecks) {
  const auto jake = context_of("jake.thompson@southerncross-electrical.example");
  EXPECT_EQ(status_of([&] { require_org_member(jake, kSouthernCross); }), 200);
  // Jake sees the builder's organisation (it owns his project) but is not a member of it.
  ASSERT_NE(jake.organisation(kHarbourside), nullptr);
  EXPECT_EQ(status_of([&] { require_org_member(jake, kHarbourside); }), 403);
  // The right project under the wrong organisation in the path.
  EXPECT_EQ(status_of([&] { require_project_member(jake, kSouthernCross, kTower); }), 404);
  // An unknown project answers 403, just as a project without membership does, while the line
  // above gets 404 for a real project of his under another organisation.
  EXPECT_EQ(status_of([&] { require_project_member(jake, kHarbourside, "no-such-project"); }), 403);

  const auto daniel = context_of("daniel.nguyen@harbourside.example");
  const auto& organisation = require_org_member(daniel, kHarbourside);
  EXPECT_EQ(status_of([&] { require_permission(organisation, "can_view_directory"); }), 200);
  EXPECT_EQ(status_of([&] { require_permission(organisation, "can_manage_settings"); }), 403);
  // Daniel is a member of the archived project and may approve variations there, so the 403 comes
  // from require_writable and not from membership.
  EXPECT_EQ(status_of([&] { require_writable(require_project_member(daniel, kHarbourside, kArchived)); }),
            403);
  EXPECT_EQ(status_of([&] { require_writable(require_project_member(daniel, kHarbourside, kTower)); }), 200);
}

TEST_F(DemoAccessTest, PermissionMapListsOnlyToolsWithHeldPermissions) {
  const auto liam = context_of("liam.oconnor@harbourside.example");
  // front() below needs at least one project, and exactly one makes it certain which project's map
  // is examined.
  ASSERT_EQ(liam.projects.size(), 1u);
  const auto map = liam.projects.front().permissions.to_json();
  EXPECT_TRUE(map.contains("permits"));
  EXPECT_FALSE(map.contains("procurement"));
  EXPECT_FALSE(map.contains("settings"));
  // JSON arrays compare in order, so this fixes the order of the permissions as well as the set.
  EXPECT_EQ(map["contracts"], nlohmann::json({"can_view_contracts", "can_edit_contracts"}));
}

TEST_F(DemoAccessTest, DemoSeedIsAllOrNothingAndOnlyForAnEmptyDatabase) {
  EXPECT_FALSE(database_is_empty(db()));
  TemporaryFolder other;
  auto fresh = testing::open_migrated(other.path() / "db.sqlite");
  // Taken after the migration and before the seeding, so the comparison at the end shows whether
  // the failed run left a single row behind.
  const auto before = testing::dump_database(other.path() / "db.sqlite");
  std::string broken(demo_seed_json());
  const auto at = broken.find("\"can_create_permits\"");
  ASSERT_NE(at, std::string::npos);
  // 20 is the length of the searched text: 18 letters and underscores plus the two quotes. The
  // JSON stays well formed and only the permission name becomes unknown.
  broken.replace(at, 20, "\"can_fly_helicopters\"");
  const auto outcome = seed_demo_data(fresh, PasswordHasher(PasswordHasher::Cost::Fast), "pw", broken);
  ASSERT_FALSE(outcome.ok());
  EXPECT_NE(outcome.error().message.find("can_fly_helicopters"), std::string::npos);
  EXPECT_EQ(testing::dump_database(other.path() / "db.sqlite"), before);
}

}  // namespace
}  // namespace mavoli::service
