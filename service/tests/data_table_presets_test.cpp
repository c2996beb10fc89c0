// Saved register views over HTTPS: a view's life from creation to deletion, who sees views of each scope,
// who may create and change them, and refusals that change nothing.

#include <gtest/gtest.h>

#include "demo_service_fixture.hpp"

namespace mavoli::service {
namespace {

using nlohmann::json;
using namespace testing::demo;

const std::string kPath = "/api/data-table-presets";

// Builders and shortcuts for the preset routes: view() makes a valid body, list_path() the query
// that finds it again, and names_listed() and create() send them. Tests start from a valid body
// and alter a part of it, so a refusal can be traced to that part.
class PresetsTest : public testing::DemoServiceTest {
 protected:
  // With on_tower false the projectId key is absent, not null, which makes the view one for the
  // register outside a project. The organisation is fixed to Harbourside, so a test that needs
  // another one overwrites the key. The default config is a single sort by name, ascending.
  json view(const std::string& scope, const std::string& table_key, bool on_tower,
            const json& config = {{"sorting", json::array({{{"id", "name"}, {"desc", false}}})}}) {
    json body = {{"name", "A view"},   {"scope", scope},         {"tableKey", table_key},
                 {"config", config},   {"organisationId", kHarbourside}};
    if (on_tower) body["projectId"] = kTower;
    return body;
  }
  // Takes the same table_key and on_tower as view(), so equal arguments list what was created. The
  // values go into the query as they are, so table keys must not contain characters that need URL
  // encoding.
  std::string list_path(const std::string& table_key, bool on_tower) {
    return kPath + "?tableKey=" + table_key + "&organisationId=" + kHarbourside +
           (on_tower ? std::string("&projectId=") + kTower : "");
  }
  // Keeps the order of the answer, so comparing the result checks the sorting as well as which
  // views are listed.
  std::vector<std::string> names_listed(const std::string& email, const std::string& table_key, bool on_tower) {
    const auto answer = send("GET", list_path(table_key, on_tower), email);
    EXPECT_EQ(answer.status, 200) << email << " " << answer.body.dump();
    std::vector<std::string> names;
    for (const auto& entry : answer.body["data"]) names.push_back(entry["name"]);
    return names;
  }
  // Hands back the id that later PATCH and DELETE requests need, or an empty string if the
  // returned data has none.
  std::string create(const std::string& email, json body) {
    const auto answer = send("POST", kPath, email, body);
    EXPECT_EQ(answer.status, 201) << email << " " << answer.body.dump();
    return answer.body["data"].value("id", "");
  }
};

TEST_F(PresetsTest, AViewIsSavedListedRenamedUpdatedAndDeleted) {
  // Two of the four config parts are empty, one an array and one an object, to show that both
  // kinds are dropped on saving while columnFilters and grouping stay.
  auto body = view("user", "test-register", true,
                   {{"sorting", json::array()},
                    {"columnFilters", json::array({{{"id", "status"}, {"value", json::array({"Open", "Closed"})}}})},
                    {"grouping", json::array({"organisationName"})},
                    {"columnVisibility", json::object()}});
  // The outer spaces are to be trimmed and the one between the words kept.
  body["name"] = "  Open items  ";
  const auto created = send("POST", kPath, kLiam, body);
  ASSERT_EQ(created.status, 201) << created.body.dump();
  const auto id = created.body["data"]["id"].get<std::string>();
  EXPECT_EQ(created.body["data"]["name"], "Open items");
  EXPECT_EQ(created.body["data"]["scope"], "user");
  EXPECT_EQ(created.body["data"]["projectId"], kTower);
  // Empty parts are not kept.
  EXPECT_EQ(created.body["data"]["config"],
            json({{"columnFilters", json::array({{{"id", "status"}, {"value", json::array({"Open", "Closed"})}}})},
                  {"grouping", json::array({"organisationName"})}}));

  EXPECT_EQ(names_listed(kLiam, "test-register", true), std::vector<std::string>{"Open items"});
  // Another register, or the same register outside the project, lists other views.
  EXPECT_TRUE(names_listed(kLiam, "other-register", true).empty());
  EXPECT_TRUE(names_listed(kLiam, "test-register", false).empty());

  // PATCH touches only the fields it is sent: the new name leaves the grouping in place here, and
  // the new config further down leaves the name.
  auto renamed = send("PATCH", kPath + "/" + id, kLiam, {{"name", " Closed items "}});
  ASSERT_EQ(renamed.status, 200) << renamed.body.dump();
  EXPECT_EQ(renamed.body["data"]["name"], "Closed items");
  EXPECT_EQ(renamed.body["data"]["config"]["grouping"], json::array({"organisationName"}));

  const json hidden = {{"columnVisibility", {{"email", false}}}};
  auto updated = send("PATCH", kPath + "/" + id, kLiam, {{"config", hidden}});
  ASSERT_EQ(updated.status, 200) << updated.body.dump();
  // A sent config replaces the stored one as a whole. The earlier columnFilters and grouping are
  // gone, not merged with the new columnVisibility.
  EXPECT_EQ(updated.body["data"]["config"], hidden);
  EXPECT_EQ(updated.body["data"]["name"], "Closed items");

  EXPECT_EQ(send("DELETE", kPath + "/" + id, kLiam).status, 200);
  EXPECT_TRUE(names_listed(kLiam, "test-register", true).empty());
  EXPECT_EQ(send("DELETE", kPath + "/" + id, kLiam).status, 404);
}

TEST_F(PresetsTest, EachScopeIsSeenByItsAudienceAndChangedOnlyByThoseInCharge) {
  // The three views share register and project, so scope and reader alone decide who sees which.
  // Liam's keeps the default name, A view, and the others are renamed so that the lists below can
  // tell them apart.
  const auto mine = create(kLiam, view("user", "scoped", true));
  auto project_body = view("project", "scoped", true);
  project_body["name"] = "Team view";
  const auto team = create(kDaniel, project_body);  // project administrator
  auto organisation_body = view("organisation", "scoped", true);
  organisation_body["name"] = "Company view";
  const auto company = create(kSarah, organisation_body);  // organisation administrator

  // The names are expected in alphabetical order, which differs from the order of creation: Team
  // view was made before Company view but is listed after it.
  const struct {
    const char* who;
    std::vector<std::string> sees;
  } audiences[] = {
      {kLiam, {"A view", "Company view", "Team view"}},
      {kDaniel, {"Company view", "Team view"}},
      {kSarah, {"Company view", "Team view"}},
      {kJake, {"Team view"}},  // on the project, not in the organisation
  };
  for (const auto& audience : audiences) {
    EXPECT_EQ(names_listed(audience.who, "scoped", true), audience.sees) << audience.who;
  }

  // The status depends on whether the caller can see the view. If not, the answer is 404, the same
  // as for an id that does not exist; if it is visible but not theirs to change, 403. So for
  // Company view Daniel, who sees it, gets 403 and Jake gets 404.
  const struct {
    const char* who;
    std::string id;
    int status;
  } changes[] = {
      {kDaniel, mine, 404},   // another person's own view is not there for them
      {kLiam, team, 403},     // a member without the tools key
      {kJake, team, 403},
      {kJake, company, 404},  // cannot see it at all
      {kDaniel, company, 403},
      {kLiam, company, 403},
  };
  // Taken after the three creations and compared after twelve refused requests, a PATCH and a
  // DELETE for each row. Sessions are left out, so signing in for those requests does not count as
  // a change.
  const auto before = dump_without_sessions();
  for (const auto& change : changes) {
    EXPECT_EQ(send("PATCH", kPath + "/" + change.id, change.who, {{"name", "Taken"}}).status, change.status)
        << change.who << " " << change.id;
    EXPECT_EQ(send("DELETE", kPath + "/" + change.id, change.who).status, change.status)
        << change.who << " " << change.id;
  }
  EXPECT_EQ(dump_without_sessions(), before);
  // The same kinds of request succeed for Sarah, so the refusals above came from who was asking.
  // As organisation administrator she may also rename a project view that Daniel created.
  EXPECT_EQ(send("PATCH", kPath + "/" + team, kSarah, {{"name", "Site team"}}).status, 200);
  EXPECT_EQ(send("DELETE", kPath + "/" + company, kSarah).status, 200);
}

TEST_F(PresetsTest, RefusedCreationsChangeNothing) {
  auto archived = view("project", "refusals", false);
  // view() leaves the project out when on_tower is false, so another project than the tower can be
  // filled in by hand.
  archived["projectId"] = kNewtown;
  auto outside_project = view("user", "refusals", false);
  outside_project["projectId"] = kNewtown;  // Jake does not reach it
  // The tower paired with an organisation other than the one view() fills in; this is answered
  // with 404, not 403.
  auto wrong_organisation = view("user", "refusals", true);
  wrong_organisation["organisationId"] = kKestrel;
  auto blank_name = view("user", "refusals", false);
  // Names are trimmed, so nothing would be left of this one.
  blank_name["name"] = "   ";
  auto long_name = view("user", "refusals", false);
  long_name["name"] = std::string(101, 'x');
  auto no_table = view("user", "refusals", false);
  no_table.erase("tableKey");
  // Project scope without a projectId, since the builder was told to leave it out: the view would
  // have no project to belong to.
  auto project_without_project = view("project", "refusals", false);
  auto bad_scope = view("everyone", "refusals", false);

  // The 400 rows are sent by Sarah, an organisation administrator, so it is the body that is
  // refused and not her rights. The config rows cover an unknown part, entries lacking desc or
  // value, wrong element types, a config that is not an object, and a filter value of 40 * 1024 =
  // 40960 characters.
  const struct {
    const char* who;
    json body;
    int status;
  } refusals[] = {
      {kLiam, view("project", "refusals", true), 403},         // no tools key on the project
      {kDaniel, view("organisation", "refusals", false), 403},  // not an organisation administrator
      {kJake, view("organisation", "refusals", false), 403},
      {kDaniel, archived, 403},
      {kJake, outside_project, 403},
      {kDaniel, wrong_organisation, 404},
      {kSarah, blank_name, 400},
      {kSarah, long_name, 400},
      {kSarah, no_table, 400},
      {kSarah, project_without_project, 400},
      {kSarah, bad_scope, 400},
      {kSarah, view("user", "refusals", false, {{"filters", json::array()}}), 400},
      {kSarah, view("user", "refusals", false, {{"sorting", json::array({"name"})}}), 400},
      {kSarah, view("user", "refusals", false, {{"sorting", json::array({{{"id", "name"}}})}}), 400},
      {kSarah, view("user", "refusals", false, {{"columnFilters", json::array({{{"id", "name"}}})}}), 400},
      {kSarah, view("user", "refusals", false, {{"grouping", json::array({7})}}), 400},
      {kSarah, view("user", "refusals", false, {{"columnVisibility", {{"email", "no"}}}}), 400},
      {kSarah, view("user", "refusals", false, json::array()), 400},
      {kSarah,
       view("user", "refusals", false,
            {{"columnFilters", json::array({{{"id", "name"}, {"value", std::string(40 * 1024, 'a')}}})}}),
       400},
  };
  // Compared only at the very end, so the list requests and the PATCH after the loop must leave
  // the data untouched too.
  const auto before = dump_without_sessions();
  for (const auto& refusal : refusals) {
    const auto answer = send("POST", kPath, refusal.who, refusal.body);
    // Only the first 200 characters are printed, as the oversized body would otherwise fill the
    // log.
    EXPECT_EQ(answer.status, refusal.status) << refusal.who << " " << refusal.body.dump().substr(0, 200);
    EXPECT_EQ(answer.body["success"], false);
  }
  // The empty email stands for nobody being signed in, hence 401 where a known user without the
  // rights gets 403.
  EXPECT_EQ(send("POST", kPath, "", view("user", "refusals", false)).status, 401);
  EXPECT_EQ(send("GET", kPath + "?organisationId=" + kHarbourside, kSarah).status, 400);  // no tableKey
  EXPECT_EQ(send("GET", list_path("refusals", false), kPriya).status, 200);               // sees it via the tower
  EXPECT_EQ(send("GET", kPath + "?tableKey=x&organisationId=" + std::string(kKestrel) + "&projectId=" + kTower,
                 kDaniel)
                .status,
            404);
  EXPECT_EQ(send("PATCH", kPath + "/no-such-view", kSarah, {{"name", "x"}}).status, 404);
  EXPECT_EQ(dump_without_sessions(), before);
}

}  // namespace
}  // namespace mavoli::service
