// One rule for every operation: what a person may do is what their permission keys say (administrators hold
// every key), so the pages the interface shows by the keys are the pages the service answers.

#include <gtest/gtest.h>

#include "demo_service_fixture.hpp"

namespace mavoli::service::testing {
namespace {

using nlohmann::json;

class PermissionRuleTest : public DemoServiceTest {
 protected:
  // Gives Liam (General Staff in Harbourside) an organisation template with exactly `keys`.
  void give_liam_organisation_keys(const std::vector<std::string>& keys) {
    auto db = database();
    db.run("INSERT INTO permission_templates (id, organisation_id, scope, name) VALUES ('t-liam', ?1, "
           "'organisation', 'Coordinator')",
           demo::kHarbourside);
    for (const auto& key : keys) {
      db.run("INSERT INTO permission_template_grants (template_id, permission_id) VALUES ('t-liam', ?1)",
             "organisation." + key);
    }
    db.run("UPDATE organisation_members SET permission_template_id = 't-liam' WHERE user_id = ?1 AND "
           "organisation_id = ?2",
           demo::kLiamId, demo::kHarbourside);
  }
};

// Daniel administers the tower but holds no can_delete_projects in Harbourside: the project stays.
TEST_F(PermissionRuleTest, DeletingAProjectNeedsTheOrganisationsKey) {
  const auto before = dump_without_sessions();
  EXPECT_EQ(send("POST", "/api/projects/delete", demo::kDaniel, {{"projectId", demo::kTower}}).status, 403);
  EXPECT_EQ(dump_without_sessions(), before);

  give_liam_organisation_keys({"can_delete_projects"});
  // Liam is on the tower without administering it; the organisation's key is what counts.
  EXPECT_EQ(send("POST", "/api/projects/delete", demo::kLiam, {{"projectId", demo::kTower}}).status, 200);
  EXPECT_EQ(single_text("SELECT id FROM projects WHERE id = ?1", demo::kTower), "");
}

// Join requests and organisation settings follow their keys, for a member who is not an administrator.
TEST_F(PermissionRuleTest, JoinRequestsAndSettingsFollowTheirKeys) {
  const std::string organisation = std::string("/api/organisations/") + demo::kHarbourside;
  struct Case {
    std::string method;
    std::string path;
    json body;
  };
  const std::vector<Case> cases = {
      {"GET", organisation + "/user-applications", nullptr},
      {"POST", organisation + "/user-applications/reject", {{"applicationId", "none"}}},
      {"POST", organisation + "/settings/info", {{"name", "Harbourside Constructions"}}},
      {"PUT", organisation + "/mail-prefix", {{"mailPrefix", "HBC"}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(send(c.method, c.path, demo::kLiam, c.body).status, 403) << c.path;
  }
  give_liam_organisation_keys({"can_view_user_applications", "can_manage_user_applications", "can_manage_settings"});
  // Allowed now: the rejection reaches the handler, which finds no such request.
  const std::vector<int> allowed = {200, 404, 200, 200};
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(send(cases[i].method, cases[i].path, demo::kLiam, cases[i].body).status, allowed[i]) << cases[i].path;
  }
  const auto layout = send("GET", std::string("/api/organisation/") + demo::kHarbourside + "/layout", demo::kLiam);
  EXPECT_TRUE(layout.body["orgPermissions"]["user_applications"].is_array());
}

// A project's settings follow can_manage_settings in the project: a project administrator keeps them (all
// keys), the Site Supervisor's template does not grant them.
TEST_F(PermissionRuleTest, ProjectSettingsFollowTheProjectsKey) {
  const std::string path = std::string("/api/projects/") + demo::kTower + "/settings/address";
  const json address = {{"streetAddress1", "1 Example Street"}, {"city", "Sydney"}};
  EXPECT_EQ(send("POST", path, demo::kLiam, address).status, 403);
  EXPECT_EQ(send("POST", path, demo::kDaniel, address).status, 200);
}

}  // namespace
}  // namespace mavoli::service::testing
