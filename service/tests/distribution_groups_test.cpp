// Distribution groups over HTTPS: seen by whoever sees the directory, changed only with `can_add_people` on
// an open project, members only from the group's own project, and a person leaving the project leaves its
// groups.

#include <gtest/gtest.h>

#include "demo_service_fixture.hpp"

namespace mavoli::service {
namespace {

using nlohmann::json;
using namespace testing::demo;

// Drives the distribution group routes through `send` and checks their effects in later listings
// or in the database. One test takes a single group from creation through renaming, adding and
// removing a member to deletion, with each step using ids returned by an earlier one. Another
// sends a table of refused requests between two dumps of the data, and the last removes a person
// from the project and counts their group rows. The tests share only the tower's listing path and
// the lookup by group name.
class DistributionGroupsTest : public testing::DemoServiceTest {
 protected:
  const std::string tower_groups =
      std::string("/api/project/") + kHarbourside + "/" + kTower + "/directory/distribution-groups";

  // Gives a copy of the first group with that name, or a null value when there is none, so callers
  // test `is_object()` for presence and `is_null()` for absence.
  json group_named(const json& groups, const std::string& name) {
    for (const auto& group : groups) {
      if (group["name"] == name) return group;
    }
    return nullptr;
  }
};

TEST_F(DistributionGroupsTest, GroupsAreListedWithTheirMembersAndChangedByThoseWhoMayAddPeople) {
  const auto listed = send("GET", tower_groups, kJake);
  ASSERT_EQ(listed.status, 200) << listed.body.dump();
  EXPECT_FALSE(listed.body["canManage"]);
  const auto crew = group_named(listed.body["groups"], "Electrical Crew");
  ASSERT_TRUE(crew.is_object());
  // The loop below proves nothing about an empty crew, so a minimum size is required first.
  EXPECT_GE(crew["members"].size(), 5u);
  for (const auto& member : crew["members"]) {
    EXPECT_NE(member["email"].get<std::string>().find("@southerncross-electrical.example"), std::string::npos);
  }
  EXPECT_FALSE(listed.body["people"].empty());

  const auto made = send("POST", "/api/directory/distribution-groups", kLiam,
                         {{"name", " Concrete Pour "}, {"description", "Level 12 pour"}, {"projectId", kTower},
                          {"organisationId", kHarbourside}});
  ASSERT_EQ(made.status, 201) << made.body.dump();
  const auto id = made.body["group"]["id"].get<std::string>();
  const auto path = "/api/directory/distribution-groups/" + id;
  EXPECT_EQ(send("PUT", path, kLiam, {{"name", "Concrete Pours"}, {"description", ""}}).status, 200);

  // Adding takes the `id` of the person's entry in this project's list, not the user id, so Jake
  // is found by `userId` and the `id` beside it is kept.
  const auto people = send("GET", tower_groups, kLiam).body["people"];
  std::string jake_on_tower;
  for (const auto& person : people) {
    if (person["userId"] == kJakeId) jake_on_tower = person["id"];
  }
  ASSERT_FALSE(jake_on_tower.empty());
  const auto added = send("POST", path + "/members", kLiam, {{"organisationUserIds", json::array({jake_on_tower})}});
  ASSERT_EQ(added.status, 200) << added.body.dump();
  ASSERT_EQ(added.body["members"].size(), 1u);
  const auto member = added.body["members"][0]["id"].get<std::string>();
  // Adding the same person again adds nobody: the group had one member after the first call, and
  // `added` is 0 for the second.
  EXPECT_EQ(send("POST", path + "/members", kLiam, {{"organisationUserIds", json::array({jake_on_tower})}}).body["added"], 0);

  const auto group = group_named(send("GET", tower_groups, kLiam).body["groups"], "Concrete Pours");
  ASSERT_TRUE(group.is_object());
  // The rename sent an empty description, which the listing gives back as null rather than as an
  // empty string.
  EXPECT_TRUE(group["description"].is_null());
  EXPECT_EQ(group["members"][0]["userId"], kJakeId);

  // Removal goes by the membership id from the add answer, not by the person's id that was sent
  // when adding.
  EXPECT_EQ(send("DELETE", path + "/members", kLiam, {{"memberIds", json::array({member})}}).status, 200);
  EXPECT_TRUE(group_named(send("GET", tower_groups, kLiam).body["groups"], "Concrete Pours")["members"].empty());
  EXPECT_EQ(send("DELETE", path, kLiam).status, 200);
  EXPECT_TRUE(group_named(send("GET", tower_groups, kLiam).body["groups"], "Concrete Pours").is_null());
}

TEST_F(DistributionGroupsTest, RefusedChangesChangeNothing) {
  const auto groups = send("GET", tower_groups, kDaniel).body["groups"];
  const auto crew = group_named(groups, "Electrical Crew");
  const auto site = group_named(groups, "Site Management");
  ASSERT_TRUE(crew.is_object());
  ASSERT_TRUE(site.is_object());
  const auto crew_path = "/api/directory/distribution-groups/" + crew["id"].get<std::string>();
  const auto newtown_group = single_text("SELECT id FROM distribution_groups WHERE project_id = ?1", kNewtown);
  ASSERT_FALSE(newtown_group.empty());
  // This is Daniel's membership of the other project, so the 404 it meets below turns on where the
  // membership belongs and not on whether the row exists.
  const auto daniel_on_newtown = single_text(
      "SELECT id FROM project_members WHERE project_id = '" + std::string(kNewtown) + "' AND user_id = ?1", kDanielId);
  const auto site_member = site["members"][0]["id"].get<std::string>();

  // Each row is one request and the status it must get. An empty `who` stands for a caller without
  // a session, and a null body goes with the deletions that need none.
  const struct {
    const char* who;
    std::string method;
    std::string path;
    json body;
    int status;
  } refusals[] = {
      {kJake, "POST", "/api/directory/distribution-groups",
       {{"name", "Mine"}, {"projectId", kTower}, {"organisationId", kHarbourside}}, 403},
      {kDaniel, "POST", "/api/directory/distribution-groups",
       {{"name", "  "}, {"projectId", kTower}, {"organisationId", kHarbourside}}, 400},
      {kDaniel, "POST", "/api/directory/distribution-groups",
       {{"name", "Old"}, {"projectId", kNewtown}, {"organisationId", kHarbourside}}, 403},  // archived
      {kJake, "PUT", crew_path, {{"name", "Renamed"}}, 403},
      {kPriya, "DELETE", crew_path, nullptr, 403},
      {kJake, "DELETE", "/api/directory/distribution-groups/" + newtown_group, nullptr, 404},  // not his project
      {kDaniel, "DELETE", "/api/directory/distribution-groups/" + newtown_group, nullptr, 403},  // archived
      {kDaniel, "POST", crew_path + "/members", {{"organisationUserIds", json::array({daniel_on_newtown})}}, 404},
      {kDaniel, "POST", crew_path + "/members", {{"organisationUserIds", json::array()}}, 400},
      {kDaniel, "DELETE", crew_path + "/members", {{"memberIds", json::array({site_member})}}, 404},  // another group's
      {"", "DELETE", crew_path, nullptr, 401},
  };
  // Taken after the setup requests and compared once, after all the refusals have run. A
  // difference therefore shows that some row wrote data, but not which one.
  const auto before = dump_without_sessions();
  for (const auto& refusal : refusals) {
    const auto answer = send(refusal.method, refusal.path, refusal.who, refusal.body);
    EXPECT_EQ(answer.status, refusal.status) << refusal.who << " " << refusal.method << " " << refusal.path << " "
                                             << answer.body.dump();
  }
  EXPECT_EQ(dump_without_sessions(), before);
}

TEST_F(DistributionGroupsTest, LeavingTheProjectLeavesItsGroups) {
  const auto members = send("GET", std::string("/api/project/") + kHarbourside + "/" + kTower + "/directory/people",
                            kDaniel)
                           .body["directory"];
  std::string ben;
  for (const auto& person : members) {
    if (person["firstName"] == "Ben" && person["lastName"] == "Kowalczyk") ben = person["id"];
  }
  ASSERT_FALSE(ben.empty());
  // Queries the database afresh at each call, so the same lambda serves before and after the
  // removal.
  const auto count = [&] {
    return single_text("SELECT count(*) FROM distribution_group_members WHERE project_member_id = ?1", ben);
  };
  // Ben must be in a group to begin with, or the "0" at the end would hold without the removal
  // doing anything.
  EXPECT_EQ(count(), "1");
  ASSERT_EQ(send("DELETE", std::string("/api/directory/") + kTower + "/users/" + ben, kDaniel).status, 200);
  EXPECT_EQ(count(), "0");
}

}  // namespace
}  // namespace mavoli::service
