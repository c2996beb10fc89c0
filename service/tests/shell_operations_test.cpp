// What the application shell asks the service for: global search (never past what the user may see), the
// support, feedback and referral forms, the mail overdue count and the project layout's sidebar data.

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "core/module.hpp"
#include "demo_service_fixture.hpp"

namespace mavoli::service {
namespace {

using nlohmann::json;
using namespace testing::demo;

// A tool as a register with records would declare it: one sidebar badge (the project's members, so the
// count differs per project) and a search provider for its records in a project.
const ModuleRegistration kCountingTool{
    {.name = "test_counting_tool",
     .search = [](SearchQuery& query) -> json {
       if (query.project == nullptr || std::string("crane lift plan").find(query.text) == std::string::npos)
         return json::object();
       return {{"liftPlans",
                {{{"id", "plan-1"}, {"title", "Crane lift plan"}, {"subtitle", query.project->name},
                  {"url", "/lift-plans/plan-1"}, {"matchedField", "title"}}}}};
     },
     .badges = {{"pendingApprovalsCount",
                 [](Connection& db, const RequestContext&, const ProjectAccess& project) {
                   return db.single_integer("SELECT count(*) FROM project_members WHERE project_id = ?1", project.id)
                       .value_or(0);
                 }}}}};

class ShellOperationsTest : public testing::DemoServiceTest {
 protected:
  // "category:id" of every hit.
  static std::set<std::string> hits_of(const json& results) {
    std::set<std::string> hits;
    for (const auto& [category, list] : results.items()) {
      for (const auto& hit : list) hits.insert(category + ":" + hit["id"].get<std::string>());
    }
    return hits;
  }
  Answer search(const char* who, const std::string& organisation_id, const std::string& project_id,
                const std::string& query) {
    httplib::Params params{{"q", query}, {"organisationId", organisation_id}};
    if (!project_id.empty()) params.emplace("projectId", project_id);
    return send("GET", httplib::append_query_params("/api/search", params), who);
  }
};

TEST_F(ShellOperationsTest, SearchFindsOnlyWhatTheUserMaySee) {
  const std::string none;
  const struct {
    const char* who;
    std::string organisation;
    std::string project;
    const char* query;
    std::vector<std::string> found;
    std::vector<std::string> not_found;
  } cases[] = {
      // From the dashboard: organisations and projects the user reaches.
      {kJake, none, none, "tower", {std::string("projects:") + kTower}, {}},
      {kJake, none, none, "harbourside", {std::string("organisations:") + kHarbourside}, {}},
      {kJake, none, none, "newtown", {}, {std::string("projects:") + kNewtown}},
      {kJake, none, none, "kestrel", {}, {std::string("organisations:") + kKestrel}},
      {kPriya, none, none, "southern", {}, {std::string("organisations:") + kSouthernCross}},
      {kSarah, none, none, "HBC-2207", {std::string("projects:") + kNewtown}, {}},
      // In an organisation: its directory, for those who may view it.
      {kJake, kSouthernCross, none, "mick", {std::string("directory:") + kMickPersonId}, {}},
      {kSarah, kHarbourside, none, "mick", {}, {std::string("directory:") + kMickPersonId}},
      {kSarah, kHarbourside, none, "thompson", {}, {std::string("directory:") + kJakeId}},
      {kSarah, kHarbourside, none, "nguyen", {std::string("directory:") + kDanielId}, {}},
      {kJake, kHarbourside, none, "nguyen", {}, {std::string("directory:") + kDanielId}},
      // In a project: its members, and the tool pages its permission map allows.
      {kLiam, kHarbourside, kTower, "thompson", {std::string("directory:") + kJakeId}, {}},
      {kLiam, kHarbourside, kTower, "permit", {"permits:permits"}, {"administration:permissions"}},
      {kJake, kHarbourside, kTower, "permit", {}, {"permits:permits"}},
      {kJake, kHarbourside, kTower, "site mess", {"site_messages:site_messages"}, {}},
      // A tool module's own records, through its search provider, in a project only.
      {kJake, kHarbourside, kTower, "crane", {"liftPlans:plan-1"}, {}},
      {kSarah, kHarbourside, none, "crane", {}, {"liftPlans:plan-1"}},
      {kDaniel, kHarbourside, kTower, "perm", {"permits:permits", "administration:permissions"}, {}},
  };
  for (const auto& c : cases) {
    const auto answer = search(c.who, c.organisation, c.project, c.query);
    ASSERT_EQ(answer.status, 200) << c.who << " " << c.query << ": " << answer.body.dump();
    const auto hits = hits_of(answer.body["results"]);
    for (const auto& hit : c.found)
      EXPECT_TRUE(hits.contains(hit)) << c.who << " " << c.query << " misses " << hit;
    for (const auto& hit : c.not_found)
      EXPECT_FALSE(hits.contains(hit)) << c.who << " " << c.query << " finds " << hit;
  }

  // Addresses are relative to where the search is made, as the interface prefixes them.
  const auto from_dashboard = search(kJake, none, none, "tower").body["results"]["projects"][0]["url"];
  EXPECT_EQ(from_dashboard, std::string("/") + kHarbourside + "/" + kTower + "/dashboard");
  const auto in_organisation =
      search(kSarah, kHarbourside, none, "tower").body["results"]["projects"][0]["url"];
  EXPECT_EQ(in_organisation, std::string("/") + kTower + "/dashboard");

  EXPECT_EQ(search(kJake, none, none, "t").body["results"], json::object());
  const struct {
    const char* who;
    std::string organisation;
    std::string project;
    int status;
  } refused[] = {
      {kJake, kKestrel, none, 403},
      {kJake, kHarbourside, kNewtown, 403},
      {kPriya, kSouthernCross, kTower, 404},
      {kPriya, none, kTower, 400},
  };
  for (const auto& r : refused) {
    EXPECT_EQ(search(r.who, r.organisation, r.project, "tower").status, r.status)
        << r.organisation << r.project;
  }
  EXPECT_EQ(send("GET", "/api/search?q=tower", "").status, 401);
}

TEST_F(ShellOperationsTest, ContactFormsGoToTheTeamInTheAccountsName) {
  const struct {
    std::string path;
    const char* mailbox;
    const char* subject;
  } forms[] = {
      {"/api/support", "support@mavoli.example", "Support request: Cannot Bcc: upload"},
      {"/api/feedback", "feedback@mavoli.example", "Feedback: Cannot Bcc: upload"},
      {"/api/referandearn", "referrals@mavoli.example", "Referral: Cannot Bcc: upload"},
  };
  for (const auto& form : forms) {
    const auto answer = send("POST", form.path, kDaniel,
                             {{"email", " Daniel.Nguyen@harbourside.example "},
                              {"subject", "Cannot\r\nBcc: upload"},
                              {"message", "The upload stops at 99%."}});
    ASSERT_EQ(answer.status, 200) << form.path << ": " << answer.body.dump();
    auto db = database();
    auto sent = db.prepare("SELECT \"to\", subject, body FROM outbox ORDER BY id DESC LIMIT 1");
    ASSERT_TRUE(sent.step());
    EXPECT_EQ(sent.text(0), form.mailbox);
    // The subject stays one line; the text names the account it came from.
    EXPECT_EQ(sent.text(1), form.subject);
    EXPECT_NE(sent.text(2).find("Daniel Nguyen <daniel.nguyen@harbourside.example>"), std::string::npos);
    EXPECT_NE(sent.text(2).find("The upload stops at 99%."), std::string::npos);
  }

  cookie_of(kDaniel);
  const auto before = dump_without_sessions();
  const json good = {{"email", kDaniel}, {"subject", "Help"}, {"message", "Please call me."}};
  const struct {
    const char* what;
    std::string who;
    json body;
    int status;
  } refusals[] = {
      {"someone else's address", kDaniel, {{"email", kSarah}, {"subject", "Help"}, {"message", "x"}}, 400},
      {"blank subject", kDaniel, {{"email", kDaniel}, {"subject", " \n "}, {"message", "x"}}, 400},
      {"blank message", kDaniel, {{"email", kDaniel}, {"subject", "Help"}, {"message", "  "}}, 400},
      {"signed out", "", good, 401},
  };
  for (const auto& refusal : refusals) {
    EXPECT_EQ(send("POST", "/api/support", refusal.who, refusal.body).status, refusal.status) << refusal.what;
  }
  EXPECT_EQ(dump_without_sessions(), before);
}

TEST_F(ShellOperationsTest, ProjectLayoutCarriesWhatTheSidebarGatesOn) {
  const auto layout_of = [&](const char* who) {
    const auto answer =
        send("GET", std::string("/api/project/") + kHarbourside + "/" + kTower + "/layout", who);
    EXPECT_EQ(answer.status, 200);
    return answer.body;
  };
  // The subcontractor has no permits tool; the site supervisor sees the register but may not raise one.
  const auto jake = layout_of(kJake);
  EXPECT_FALSE(jake["projectPermissions"].contains("permits"));
  EXPECT_TRUE(jake["projectPermissions"].contains("site_messages"));
  EXPECT_EQ(layout_of(kLiam)["projectPermissions"]["permits"], json({"can_view_permits"}));
  // The badge a module counts comes from its counter.
  const auto members = single_text("SELECT count(*) FROM project_members WHERE project_id = ?1", kTower);
  EXPECT_EQ(jake["badgeCounts"]["pendingApprovalsCount"], std::stoi(members));
  EXPECT_GT(std::stoi(members), 1);
}

TEST_F(ShellOperationsTest, MailOverdueCountIsAskedOfAReachableProject) {
  const auto path = [](const char* organisation, const char* project) {
    return std::string("/api/project/") + organisation + "/" + project + "/mail/overdue-count";
  };
  const auto answer = send("GET", path(kHarbourside, kTower), kLiam);
  ASSERT_EQ(answer.status, 200);
  EXPECT_TRUE(answer.body["count"].is_number_integer());  // what is counted: mail_test
  EXPECT_EQ(send("GET", path(kHarbourside, kNewtown), kJake).status, 403);
  EXPECT_EQ(send("GET", path(kKestrel, kTower), kPriya).status, 404);
  EXPECT_EQ(send("GET", path(kHarbourside, kTower), "").status, 401);
}

}  // namespace
}  // namespace mavoli::service
