// The dashboards over HTTPS: the organisation overview's setup checklist, report widgets and report list, the
// user's dashboard preferences, and the tool templates a new organisation and a new project start with.

#include <gtest/gtest.h>

#include "demo_service_fixture.hpp"

namespace mavoli::service {
namespace {

using nlohmann::json;
using namespace testing::demo;

// Helpers shared by the dashboard tests: overview() reads the organisation dashboard, add_report()
// writes a report row straight into the database, and widget() builds a layout entry that points
// at such a report. The inserted report and the widget both use section id s1, so a widget names a
// section its report really has.
class DashboardsTest : public testing::DemoServiceTest {
 protected:
  // Throws instead of recording a failure, so a refused request ends the test at once with the
  // answer's body, and callers can index into the result without checking the status themselves.
  json overview(const char* email, const char* organisation = kHarbourside) {
    auto answer = send("GET", std::string("/api/organisation/") + organisation + "/dashboard", email);
    if (answer.status != 200) throw std::runtime_error("overview failed: " + answer.body.dump());
    return answer.body;
  }
  // Only the id and the owning organisation vary; name and sections are fixed. The sections go in
  // as JSON text, and the report list is expected to hand them back parsed, as the check on the
  // title By status relies on.
  void add_report(const std::string& id, const std::string& organisation_id) {
    auto db = database();
    db.prepare(
          "INSERT INTO organisation_reports (id, organisation_id, name, sections) VALUES (?1, ?2, 'Open "
          "RFIs', "
          "'[{\"id\":\"s1\",\"title\":\"By status\"}]')")
        .bind_all(id, organisation_id)
        .run();
  }
  // The order sent is 7 for each widget, whatever its place in the list, so a stored order of 0 or
  // 1 can only be the server's own numbering.
  static json widget(const std::string& card, const std::string& report, const std::string& mode = "table") {
    return {{"cardId", card},
            {"visible", true},
            {"order", 7},
            {"reportWidget",
             {{"reportId", report},
              {"sectionId", "s1"},
              {"visualId", nullptr},
              {"displayMode", mode},
              {"title", "T"}}}};
  }
};

TEST_F(DashboardsTest, SetupChecklistFollowsTheOrganisationUntilDoneOrDismissed) {
  EXPECT_TRUE(overview(kDaniel)["setupProgress"].is_null());  // only administrators are asked to set up

  auto progress = overview(kSarah)["setupProgress"];
  // Collected into a map so that one comparison covers the whole set of steps and their states,
  // without depending on the order they arrive in.
  std::map<std::string, bool> steps;
  for (const auto& step : progress["steps"]) steps[step["key"]] = step["completed"];
  // The seed gives Harbourside a mail prefix, projects and its document and mail lists, nothing else.
  EXPECT_EQ(steps, (std::map<std::string, bool>{{"logo", false},
                                                {"office", false},
                                                {"mailPrefix", true},
                                                {"toolDefaults", true},
                                                {"firstProject", true}}));
  EXPECT_EQ(progress["dismissed"], false);

  const std::string base = std::string("/api/organisations/") + kHarbourside;
  // Creating an address is what completes the office step; the logo follows below. With those two
  // done, all five steps are complete and setupProgress turns null for an administrator too.
  ASSERT_EQ(
      send("POST", base + "/settings/address", kSarah, {{"name", "Main Office"}, {"city", "Sydney"}}).status,
      200);
  // The toolDefaults step already counted as complete above, thanks to the seeded lists. The
  // request must still succeed on top of them.
  ASSERT_EQ(send("POST", "/api/tool-defaults", kSarah, {{"organisationId", kHarbourside}}).status, 200);
  // Sets the column directly, so no image has to be uploaded; the checklist takes the logo as
  // present from the key alone.
  database()
      .prepare("UPDATE organisations SET logo_key = 'organisations/x/logo-1.png' WHERE id = ?1")
      .bind_all(kHarbourside)
      .run();
  EXPECT_TRUE(overview(kSarah)["setupProgress"].is_null());

  // Removing the prefix reopens a finished checklist, so completion follows the current data and
  // is not settled for good. The reopening is also needed for the next step: a complete checklist
  // is null and would have no dismissed flag to look at.
  database()
      .prepare("UPDATE organisations SET mail_prefix = NULL WHERE id = ?1")
      .bind_all(kHarbourside)
      .run();
  ASSERT_FALSE(overview(kSarah)["setupProgress"].is_null());
  ASSERT_EQ(send("POST", std::string("/api/organisation/") + kHarbourside + "/dismiss-setup", kSarah,
                 json::object())
                .status,
            200);
  // Dismissing does not remove the checklist from the answer. It is still sent, with dismissed set
  // to true, which keeps it distinct from the null of a completed one.
  EXPECT_EQ(overview(kSarah)["setupProgress"]["dismissed"], true);
}

TEST_F(DashboardsTest, AGuestOrganisationsChecklistLeavesOutToolDefaultsAndProjects) {
  // Jake administers Southern Cross, a guest organisation: it keeps no tool defaults and runs no projects.
  auto progress = overview(kJake, kSouthernCross)["setupProgress"];
  ASSERT_FALSE(progress.is_null());
  // A vector this time, so the order of the steps is checked as well as which ones are present.
  std::vector<std::string> keys;
  for (const auto& step : progress["steps"]) keys.push_back(step["key"]);
  EXPECT_EQ(keys, (std::vector<std::string>{"logo", "office", "mailPrefix"}));
}

TEST_F(DashboardsTest, ReportWidgetsNameReportsOfTheOrganisation) {
  // One report in each organisation: the list for Harbourside must return one of the two, and the
  // other serves below as a report that exists but belongs elsewhere.
  add_report("r-harbourside", kHarbourside);
  add_report("r-southern-cross", kSouthernCross);
  auto reports = send("GET", std::string("/api/reports/") + kHarbourside + "/org", kSarah);
  ASSERT_EQ(reports.status, 200);
  ASSERT_EQ(reports.body["data"].size(), 1u);
  EXPECT_EQ(reports.body["data"][0]["sections"][0]["title"], "By status");

  const auto path = std::string("/api/organisation/") + kHarbourside + "/dashboard/layout";
  // The first four rows each spoil one thing in what widget() builds, so the 400 can be put down
  // to the reason in why. The repeated card uses a valid report both times, which leaves the
  // repetition as the only possible cause.
  const struct {
    json body;
    const char* why;
  } refused[] = {
      {{{"layout", json::array({widget("a", "r-southern-cross")})}}, "another organisation's report"},
      {{{"layout", json::array({widget("a", "r-none")})}}, "no such report"},
      {{{"layout", json::array({widget("a", "r-harbourside"), widget("a", "r-harbourside")})}},
       "the same card twice"},
      {{{"layout", json::array({widget("a", "r-harbourside", "pie")})}}, "unknown display"},
      {{{"layout", json::array({json{{"cardId", "a"}}})}}, "no report named"},
      {{{"layout", "everything"}}, "not a list"},
  };
  for (const auto& row : refused) EXPECT_EQ(send("POST", path, kSarah, row.body).status, 400) << row.why;
  // Still null after six refusals, so none of the layouts was stored, not even in part.
  EXPECT_TRUE(overview(kSarah)["orgDashboardLayout"].is_null());

  // Card b comes before card a and both carry order 7, so the checks below can tell list position
  // apart from sorting by card id or by the number sent.
  auto saved =
      send("POST", path, kSarah,
           {{"layout", json::array({widget("b", "r-harbourside", "chart"), widget("a", "r-harbourside")})}});
  ASSERT_EQ(saved.status, 200) << saved.body;
  const auto stored = overview(kSarah)["orgDashboardLayout"];
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_EQ(stored[0]["cardId"], "b");
  EXPECT_EQ(stored[0]["order"], 0);  // the list's order, not the numbers sent
  EXPECT_EQ(stored[0]["reportWidget"]["displayMode"], "chart");
  EXPECT_EQ(stored[1]["order"], 1);
  // Two reports are in the table by now; Southern Cross's must not appear among Harbourside's
  // definitions.
  EXPECT_EQ(overview(kSarah)["orgReportDefinitions"].size(), 1u);
  // General staff cannot view reports, so they get neither the widgets nor the definitions.
  EXPECT_TRUE(overview(kDaniel)["orgDashboardLayout"].is_null());
  // The two fields express "nothing for you" differently: the layout is null, while the
  // definitions are an empty list.
  EXPECT_EQ(overview(kDaniel)["orgReportDefinitions"].size(), 0u);
}

TEST_F(DashboardsTest, ProfileCardDismissalIsRememberedPerUser) {
  EXPECT_EQ(send("GET", "/api/dashboard", kDaniel).body["userPreferences"]["dismissedProfileCard"], false);
  // The refused bodies come first and the accepted one last, so the true read afterwards stems
  // from the final row. The number 1 is accepted, while 2, a string and a missing key are not.
  const struct {
    json body;
    int status;
  } attempts[] = {
      {json::object(), 400},
      {{{"dismissedProfileCard", "yes"}}, 400},
      {{{"dismissedProfileCard", 2}}, 400},
      {{{"dismissedProfileCard", 1}}, 200},
  };
  for (const auto& row : attempts) {
    EXPECT_EQ(send("POST", "/api/settings/dashboard/preferences", kDaniel, row.body).status, row.status)
        << row.body.dump();
  }
  // The 1 that was sent comes back as the boolean true. nlohmann::json does not treat the number 1
  // and true as equal, so this check fixes the type as well as the value.
  EXPECT_EQ(send("GET", "/api/dashboard", kDaniel).body["userPreferences"]["dismissedProfileCard"], true);
  EXPECT_EQ(overview(kDaniel)["userPreferences"]["dismissedProfileCard"], true);
  EXPECT_EQ(send("GET", "/api/dashboard", kSarah).body["userPreferences"]["dismissedProfileCard"], false);
}

TEST_F(DashboardsTest, ToolDefaultsOnceAndProjectsActivateTheOrganisationsTemplates) {
  // single_text gives the count as text, hence the conversion. The parameter fills ?1, which is an
  // organisation id or a project id depending on the query.
  const auto count_of = [&](const std::string& sql, const std::string& parameter) {
    return std::stoi(single_text(sql, parameter));
  };
  // Entries without a project_id are the organisation's own; the condition leaves out entries that
  // belong to a single project.
  const char* kOrganisationEntries =
      "SELECT count(*) FROM tool_template_entries WHERE organisation_id = ?1 AND project_id IS NULL";
  const char* kActivations = "SELECT count(*) FROM project_template_activations WHERE project_id = ?1";

  // A new host organisation and its first project, both Priya's.
  auto created =
      send("POST", "/api/organisations", kPriya, {{"name", "Kestrel Developments"}, {"accountType", "host"}});
  ASSERT_EQ(created.status, 201) << created.body;
  const std::string organisation = created.body["data"]["id"];
  auto project =
      send("POST", "/api/add-project", kPriya,
           {{"name", "Wharf Apartments"}, {"organisationId", organisation}, {"projectValue", "900000"}});
  ASSERT_EQ(project.status, 201) << project.body;
  const std::string project_id = project.body["projectId"];
  // Sent by Priya for the same project each time, so only the organisation named in the body and
  // the state of its templates can change the answer: 409 before defaults exist, 404 for
  // Harbourside, 200 once there is something to activate.
  const auto activate = [&](const std::string& organisation_id) {
    return send("POST", "/api/projects/" + project_id + "/activate-templates", kPriya,
                {{"organisationId", organisation_id}});
  };

  // Nothing to switch on yet is said as such, not reported as done.
  EXPECT_EQ(activate(organisation).status, 409);
  EXPECT_EQ(count_of(kActivations, project_id), 0);

  auto defaults = send("POST", "/api/tool-defaults", kPriya, {{"organisationId", organisation}});
  ASSERT_EQ(defaults.status, 200) << defaults.body;
  for (const auto* list : {"mail_types", "mail_statuses", "mail_responses", "document_types",
                           "document_statuses", "document_disciplines", "contract_types", "contract_statuses",
                           "procurement_statuses", "procurement_categories"}) {
    // A list missing from created reads as 0, so it fails this check under its own name instead of
    // throwing.
    EXPECT_GT(defaults.body["created"].value(list, 0), 0) << list;
  }
  // The baseline for what follows: repeating the defaults must leave this number as it is, and the
  // first activation must report and store exactly as many.
  const auto entries = count_of(kOrganisationEntries, organisation);
  // Counts the mail types that break the rule, a prefix being required and at most 8 characters
  // long, so the expected answer is the text 0.
  EXPECT_EQ(single_text("SELECT count(*) FROM tool_template_entries WHERE list = 'mail_types' AND "
                        "(prefix IS NULL OR length(prefix) > 8) AND organisation_id = ?1",
                        organisation),
            "0");
  // Repeating the request is answered with 200 but adds no entries, so it cannot double the lists.
  ASSERT_EQ(send("POST", "/api/tool-defaults", kPriya, {{"organisationId", organisation}}).status, 200);
  EXPECT_EQ(count_of(kOrganisationEntries, organisation), entries);

  EXPECT_EQ(activate(kHarbourside).status, 404);  // the project is not Harbourside's
  auto activated = activate(organisation);
  ASSERT_EQ(activated.status, 200) << activated.body;
  EXPECT_EQ(activated.body["activated"], entries);
  // A second activation adds only what is not yet active, which is nothing: it reports 0 and the
  // total stays at entries, not twice that.
  EXPECT_EQ(activate(organisation).body["activated"], 0);
  EXPECT_EQ(count_of(kActivations, project_id), entries);

  // Another organisation's defaults are its own.
  const auto harbourside_entries = count_of(kOrganisationEntries, kHarbourside);
  // Creating her own organisation gives Priya no say over Harbourside. The count was taken before
  // the request, so the next line shows that the refusal wrote nothing.
  EXPECT_EQ(send("POST", "/api/tool-defaults", kPriya, {{"organisationId", kHarbourside}}).status, 403);
  EXPECT_EQ(count_of(kOrganisationEntries, kHarbourside), harbourside_entries);
  // An archived project's tools are read-only.
  ASSERT_EQ(send("POST", "/api/tool-defaults", kSarah, {{"organisationId", kHarbourside}}).status, 200);
  // Harbourside's defaults were confirmed just above, so this 403 cannot be mistaken for the 409
  // that an organisation without templates gets.
  EXPECT_EQ(send("POST", std::string("/api/projects/") + kNewtown + "/activate-templates", kSarah,
                 {{"organisationId", kHarbourside}})
                .status,
            403);
}

}  // namespace
}  // namespace mavoli::service
