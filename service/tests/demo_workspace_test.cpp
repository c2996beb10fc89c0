// Demonstration workspaces: one per person, active at once, fourteen days long, never renewed by asking
// again.

#include <gtest/gtest.h>

#include <ctime>

#include "core/clock.hpp"
#include "demo_service_fixture.hpp"

namespace mavoli::service {
namespace {

using nlohmann::json;
using namespace testing::demo;

class DemoWorkspaceTest : public testing::DemoServiceTest {};

std::int64_t unix_time_of(const std::string& iso) {
  std::tm parts{};
  if (!strptime(iso.c_str(), "%Y-%m-%dT%H:%M:%SZ", &parts)) return 0;
  return timegm(&parts);
}

TEST_F(DemoWorkspaceTest, StartsOneWorkspaceThatBecomesActiveAndIsNeverRenewed) {
  const auto started = send("POST", "/api/demo/workspace", kJake);
  ASSERT_EQ(started.status, 201) << started.body.dump();
  const auto organisation_id = started.body["organisationId"].get<std::string>();
  const auto project_id = started.body["projectId"].get<std::string>();
  const auto lifetime = unix_time_of(started.body["demoExpiresAt"].get<std::string>()) - system_now();
  EXPECT_NEAR(static_cast<double>(lifetime), 14.0 * 24 * 3600, 120.0);

  // The layout the shell loads: the workspace is the active organisation, marked as a demonstration, and its
  // project is in the switcher; the person's own organisation is still theirs.
  const auto layout = send("GET", "/api/layout", kJake).body["header"];
  EXPECT_EQ(layout["userActiveOrganisation"]["id"], organisation_id);
  EXPECT_EQ(layout["userActiveOrganisation"]["isDemo"], true);
  EXPECT_EQ(layout["userActiveOrganisation"]["demoExpiresAt"], started.body["demoExpiresAt"]);
  std::set<std::string> projects, organisations;
  for (const auto& project : layout["projects"]) projects.insert(project["projectId"].get<std::string>());
  for (const auto& organisation : layout["organisations"])
    organisations.insert(organisation["id"].get<std::string>());
  EXPECT_TRUE(projects.count(project_id));
  EXPECT_TRUE(organisations.count(kSouthernCross));
  EXPECT_EQ(send("GET", std::string("/api/project/") + organisation_id + "/" + project_id + "/layout", kJake)
                .status,
            200);

  // Asking again (after switching away, after the demo ended) answers the same workspace and makes it active
  // again; nothing new is made and the end date does not move.
  send("POST", "/api/settings/profile/organisation/set-active", kJake, {{"organisationId", kSouthernCross}});
  database()
      .prepare("UPDATE organisations SET demo_expires_at = '2020-01-01T00:00:00Z' WHERE id = ?1")
      .bind_all(organisation_id)
      .run();
  const auto again = send("POST", "/api/demo/workspace", kJake);
  EXPECT_EQ(again.status, 200);
  EXPECT_EQ(again.body["organisationId"], organisation_id);
  EXPECT_EQ(again.body["demoExpiresAt"], "2020-01-01T00:00:00Z");
  EXPECT_EQ(single_text("SELECT count(*) FROM organisations WHERE is_demo = 1"), "1");
  EXPECT_EQ(send("GET", "/api/layout", kJake).body["header"]["userActiveOrganisation"]["id"],
            organisation_id);

  // Another person gets a workspace of their own, which Jake cannot reach.
  const auto other = send("POST", "/api/demo/workspace", kPriya);
  ASSERT_EQ(other.status, 201);
  EXPECT_NE(other.body["organisationId"], organisation_id);
  EXPECT_EQ(
      send("GET", "/api/organisation/" + other.body["organisationId"].get<std::string>() + "/layout", kJake)
          .status,
      403);
}

TEST_F(DemoWorkspaceTest, NeedsASignedInUser) {
  EXPECT_EQ(send("POST", "/api/demo/workspace", "").status, 401);
  EXPECT_EQ(single_text("SELECT count(*) FROM organisations WHERE is_demo = 1"), "0");
}

}  // namespace
}  // namespace mavoli::service
