// Projects over HTTPS: who may create them, the project layout, administrators-only settings, and archived
// projects staying read-only.

#include <gtest/gtest.h>

#include <algorithm>

#include "demo_service_fixture.hpp"

namespace mavoli::service {
namespace {

using nlohmann::json;
using namespace testing::demo;

// `base` with some fields replaced.
json with(json base, const json& changes) {
  // `base` is a copy, so the caller's object can be reused for the next case.
  base.update(changes);
  return base;
}

class ProjectsTest : public testing::DemoServiceTest {};

TEST_F(ProjectsTest, OnlyHostMembersWithThePermissionCreateProjects) {
  // A body that is accepted from Sarah at the end of the test. The value travels as text, so its
  // trailing zero can be checked in the layout afterwards.
  const json good = {{"name", "Parramatta Fitout"},
                     {"organisationId", kHarbourside},
                     {"projectValue", "1250000.50"},
                     {"projectCurrency", "AUD"}};
  // The first three rows are refused with 403 because of who asks and for which organisation. The
  // last three come from Sarah, who may create projects, so their 400 is due to the one field they
  // change.
  const struct {
    const char* who;
    json body;
    int status;
  } attempts[] = {
      {kDaniel, good, 403},                                            // a member without can_create_projects
      {kJake, with(good, {{"organisationId", kSouthernCross}}), 403},  // a guest organisation
      {kJake, good, 403},                                              // not a member at all
      {kSarah, with(good, {{"projectValue", "0"}}), 400},
      {kSarah, with(good, {{"projectValue", "12,5"}}), 400},
      {kSarah, with(good, {{"name", " x "}}), 400},
  };
  for (const auto& row : attempts) {
    EXPECT_EQ(send("POST", "/api/add-project", row.who, row.body).status, row.status)
        << row.who << " " << row.body.dump();
  }

  auto data = send("GET", "/api/add-project/data", kSarah);
  ASSERT_EQ(data.status, 200);
  EXPECT_EQ(data.body["organisationId"], kHarbourside);
  auto created = send("POST", "/api/add-project", kSarah, good);
  ASSERT_EQ(created.status, 201) << created.body;
  const std::string project = created.body["projectId"];
  auto layout = send("GET", std::string("/api/project/") + kHarbourside + "/" + project + "/layout", kSarah);
  ASSERT_EQ(layout.status, 200) << layout.body;
  const auto& answer = layout.body;
  EXPECT_EQ(answer["project"]["projectValue"], "1250000.50");
  // Sarah named no administrator in the request, yet the layout of the new project gives her
  // administrator access.
  EXPECT_EQ(answer["projectAccess"], "admin");
  EXPECT_EQ(answer["isHostOrganisation"], true);
}

TEST_F(ProjectsTest, LayoutCarriesTheTemplatePermissionsAndChecksTheOrganisation) {
  auto layout = send("GET", std::string("/api/project/") + kHarbourside + "/" + kTower + "/layout", kJake);
  ASSERT_EQ(layout.status, 200) << layout.body;
  const auto& answer = layout.body;
  EXPECT_EQ(answer["projectAccess"], "member");
  EXPECT_EQ(answer["isHostOrganisation"], false);
  // Held in a variable so that begin() and end() below belong to the same array.
  const auto mail = answer["projectPermissions"]["mail"];
  EXPECT_NE(std::find(mail.begin(), mail.end(), "can_send_mail"), mail.end()) << mail.dump();
  // An area without grants is missing from the map altogether; it is not sent as an empty list.
  EXPECT_FALSE(answer["projectPermissions"].contains("settings")) << answer["projectPermissions"].dump();

  // Jake's access to the tower does not help when the address names an organisation the project
  // does not belong to: 404. The Newtown address below is a correct pair that he may not open, so
  // it gets 403.
  EXPECT_EQ(
      send("GET", std::string("/api/project/") + kSouthernCross + "/" + kTower + "/layout", kJake).status,
      404);
  EXPECT_EQ(
      send("GET", std::string("/api/project/") + kHarbourside + "/" + kNewtown + "/layout", kJake).status,
      403);
}

// The head contract's value reaches only people who hold the project's settings or its budget: it is left out
// of the answer itself, not only hidden by the page.
TEST_F(ProjectsTest, ProjectValueIsLeftOutForPeopleWithoutCommercialAccess) {
  // Being on the project is not enough to see the value: Liam, Jake and Priya get the layout with
  // 200 but without the field.
  const struct {
    const char* who;
    bool sees_value;
  } cases[] = {{kSarah, true}, {kDaniel, true}, {kLiam, false}, {kJake, false}, {kPriya, false}};
  for (const auto& c : cases) {
    auto layout = send("GET", std::string("/api/project/") + kHarbourside + "/" + kTower + "/layout", c.who);
    ASSERT_EQ(layout.status, 200) << c.who;
    EXPECT_EQ(layout.body["project"].contains("projectValue"), c.sees_value) << c.who;
    if (c.sees_value) EXPECT_TRUE(layout.body["project"]["projectValue"].is_string()) << c.who;
    // Searches the whole answer as text, so the value is also found if it slips out under another
    // field name. This works while the stored value is not empty and its digits do not occur
    // elsewhere in the layout.
    EXPECT_EQ(layout.body.dump().find(single_text("SELECT project_value FROM projects WHERE id = ?1", kTower)) !=
                  std::string::npos,
              c.sees_value)
        << c.who;
  }
}

TEST_F(ProjectsTest, SettingsArchiveDeleteAndAdminsNeedAProjectAdministrator) {
  const std::string tower = kTower;
  const json information = {{"name", "Renamed"}, {"projectValue", "10"}, {"projectCurrency", "AUD"}};
  const struct {
    std::string method;
    std::string path;
    json body;
  } operations[] = {
      {"POST", "/api/projects/" + tower + "/settings/info", information},
      {"POST", "/api/projects/" + tower + "/archive", json::object()},
      {"POST", "/api/projects/delete", {{"projectId", tower}}},
      {"POST", "/api/projects/admins", {{"projectId", tower}, {"userId", "anyone"}}},
  };
  // The refused requests include archiving and deleting the tower, so the comparison after the
  // loop also protects the steps that follow, which still need it active.
  const auto before = dump_without_sessions();
  for (const auto* email : {kLiam, kJake}) {
    for (const auto& operation : operations) {
      EXPECT_EQ(send(operation.method, operation.path, email, operation.body).status, 403)
          << email << " " << operation.path;
    }
  }
  EXPECT_EQ(dump_without_sessions(), before);

  // The project manager may; bad dates are refused before anything is stored.
  auto dated = with(information, {{"projectStartDate", "2025-05-02"}, {"projectEndDate", "2025-05-01"}});
  // The end date is one day before the start date. The next request sends the same fields without
  // the dates and succeeds, so the 400 comes from the dates.
  EXPECT_EQ(send("POST", "/api/projects/" + tower + "/settings/info", kDaniel, dated).status, 400);
  EXPECT_EQ(send("POST", "/api/projects/" + tower + "/settings/info", kDaniel, information).status, 200);
}

TEST_F(ProjectsTest, AdministratorsAreShownToEveryoneOnTheProjectAndCandidatesOnlyToItsAdministrators) {
  const std::string tower_admins = std::string("/api/projects/admins?projectId=") + kTower;
  // Sarah receives candidates although she is not in the list of administrators, which holds
  // Daniel alone: her rights come from outside the project's own list.
  const struct {
    const char* email;
    bool gets_candidates;
  } viewers[] = {{kDaniel, true}, {kSarah, true}, {kLiam, false}, {kJake, false}};
  for (const auto& viewer : viewers) {
    auto answer = send("GET", tower_admins, viewer.email);
    ASSERT_EQ(answer.status, 200) << viewer.email << " " << answer.body;
    const auto& listed = answer.body;
    // An ASSERT, because the next line indexes the first entry.
    ASSERT_EQ(listed["admins"].size(), 1u) << viewer.email;
    EXPECT_EQ(listed["admins"][0]["email"], kDaniel);
    // Both sides are negative: for Daniel, "list is empty" is false and "gets no candidates" is
    // false. People who may not add administrators still get 200, with an empty list.
    EXPECT_EQ(listed["members"].empty(), !viewer.gets_candidates) << viewer.email << " " << listed["members"];
  }
  // Liam is not on the Newtown project.
  EXPECT_EQ(send("GET", std::string("/api/projects/admins?projectId=") + kNewtown, kLiam).status, 403);
}

TEST_F(ProjectsTest, ArchivedProjectIsReadOnly) {
  const std::string newtown = kNewtown;
  // Sarah may change project settings elsewhere, so this 403 comes from the project being
  // archived.
  EXPECT_EQ(send("POST", "/api/projects/" + newtown + "/settings/info", kSarah,
                 {{"name", "Renamed"}, {"projectValue", "10"}})
                .status,
            403);
  // Archiving again is answered with 409, since the project is already in that state, and not with
  // the 403 that edits get.
  EXPECT_EQ(send("POST", "/api/projects/" + newtown + "/archive", kSarah, json::object()).status, 409);

  // Puts the tower through the change within the test, to show that the rule applies as soon as a
  // project is archived and not just to one seeded that way.
  EXPECT_EQ(send("POST", std::string("/api/projects/") + kTower + "/archive", kSarah, json::object()).status,
            200);
  EXPECT_EQ(send("POST", std::string("/api/projects/") + kTower + "/settings/info", kSarah,
                 {{"name", "Renamed"}, {"projectValue", "10"}})
                .status,
            403);
  // Reading stays possible after archiving, and the layout tells the interface about it through
  // isArchived.
  auto layout = send("GET", std::string("/api/project/") + kHarbourside + "/" + kTower + "/layout", kSarah);
  EXPECT_EQ(layout.body["project"]["isArchived"], true);
}

}  // namespace
}  // namespace mavoli::service
