// The permission maps the seeded roles resolve to, the rule that only the organisation's own templates grant
// anything, and the access questions and flags later tools build on.

#include "core/access_resolver.hpp"

#include <gtest/gtest.h>

#include "demo_service_fixture.hpp"
#include "seed/demo_seed.hpp"

namespace mavoli::service {
namespace {

using nlohmann::json;
using namespace testing::demo;

// Gives each test its own freshly migrated and seeded database, so a test may rewrite memberships
// and templates without affecting another. The helpers load the context anew on every call, so a
// change made through SQL shows up in the next map.
class AccessResolverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    connection_.emplace(testing::open_migrated(folder_.path() / "db.sqlite"));
    // The fast hashing cost keeps this cheap, as the seed runs again before every test.
    const auto seeded = seed_demo_data(db(), PasswordHasher(PasswordHasher::Cost::Fast), "pw-for-tests");
    ASSERT_TRUE(seeded.ok()) << seeded.error().message;
  }
  Connection& db() { return *connection_; }
  // The user must exist, since the result is unwrapped unchecked. The unknown-user case below
  // therefore goes through can() with the connection.
  RequestContext context_of(const char* user_id) { return load_request_context(db(), user_id).value(); }
  // Null and an empty object mean different things here: null says the user does not reach the
  // project at all, an empty object that they reach it but hold no permission in it.
  json project_map(const char* user_id, const char* project_id) {
    const auto context = context_of(user_id);
    const auto* project = context.project(project_id);
    return project == nullptr ? json(nullptr) : project->permissions.to_json();
  }
  json organisation_map(const char* user_id, const char* organisation_id) {
    const auto context = context_of(user_id);
    const auto* organisation = context.organisation(organisation_id);
    return organisation == nullptr ? json(nullptr) : organisation->permissions.to_json();
  }
  // Returns an empty string when no such template exists, so a caller should check for that before
  // assigning it.
  std::string template_id(const char* organisation_id, const char* name) {
    auto row = db().prepare("SELECT id FROM permission_templates WHERE organisation_id = ?1 AND name = ?2");
    row.bind_all(organisation_id, name);
    return row.step() ? row.text(0) : "";
  }
  // Changes an existing membership only. For a user who is not a member of the tower the update
  // matches no row and nothing is assigned.
  void assign_in_tower(const char* user_id, const std::string& template_id) {
    db().prepare(
            "UPDATE project_members SET permission_template_id = ?1 WHERE project_id = ?2 AND user_id = ?3")
        .bind_all(template_id, kTower, user_id)
        .run();
  }

  // Declared before the connection so that it is destroyed after it: the database is closed before
  // its folder is removed.
  testing::TemporaryFolder folder_;
  std::optional<Connection> connection_;
};

TEST_F(AccessResolverTest, SeededRolesResolveToTheirMaps) {
  const auto everything_in_a_project = PermissionMap::everything(PermissionScope::Project).to_json();
  const auto everything_in_an_organisation =
      PermissionMap::everything(PermissionScope::Organisation).to_json();
  // Guards the comparisons further down: if the full map were empty, an administrator holding
  // nothing would still equal it.
  ASSERT_TRUE(everything_in_a_project.contains("site_messages"));

  const auto jake = project_map(kJakeId, kTower);
  EXPECT_FALSE(jake.contains("permits")) << jake.dump();
  // Whole arrays are compared, so an extra permission or a different order fails as well as a
  // missing one.
  EXPECT_EQ(jake["site_messages"], json({"can_view_site_messages"}));
  EXPECT_EQ(jake["sds"], json({"can_view_sds", "can_create_sds"}));
  EXPECT_EQ(jake["contracts"],
            json({"can_view_contracts", "can_submit_progress_claims", "can_submit_variations"}));
  EXPECT_FALSE(jake.contains("permissions"));

  const auto liam = project_map(kLiamId, kTower);
  EXPECT_EQ(liam["permits"], json({"can_view_permits"}));
  EXPECT_EQ(liam["site_messages"],
            json({"can_view_site_messages", "can_create_site_messages", "can_manage_site_messages"}));
  EXPECT_FALSE(liam.contains("procurement"));
  EXPECT_FALSE(liam.contains("permissions"));

  // Administrators hold everything: Daniel of his projects, Sarah of her organisation and all its projects.
  EXPECT_EQ(project_map(kDanielId, kTower), everything_in_a_project);
  EXPECT_EQ(project_map(kSarahId, kNewtown), everything_in_a_project);
  EXPECT_EQ(organisation_map(kSarahId, kHarbourside), everything_in_an_organisation);

  EXPECT_EQ(organisation_map(kDanielId, kHarbourside),
            json({{"directory", {"can_view_directory"}},
                  {"documents", {"can_view_documents", "can_upload_documents"}},
                  {"mail", {"can_view_mail", "can_send_mail"}}}));
  // Jake sees the builder (it owns his project) but holds nothing in it, and Liam is not on the old project.
  EXPECT_EQ(organisation_map(kJakeId, kHarbourside), json::object());
  // Null, not an empty object: the project is absent from Liam's context.
  EXPECT_EQ(project_map(kLiamId, kNewtown), nullptr);
}

// Puts Jake on three templates that must not apply and expects an empty map each time, then on one
// that must, which shows that the assignment itself takes effect.
TEST_F(AccessResolverTest, OnlyTheOrganisationsOwnTemplatesForTheScopeGrantAnything) {
  // A project template made for the other project of the same organisation.
  const std::string newtown_only = "newtown-only-template";
  db().prepare(
          "INSERT INTO permission_templates (id, organisation_id, project_id, scope, name) "
          "VALUES (?1, ?2, ?3, 'project', 'Newtown crew')")
      .bind_all(newtown_only, kHarbourside, kNewtown)
      .run();
  // The template needs a real grant; without one the empty map expected below would prove nothing
  // about the project check.
  db().prepare("INSERT INTO permission_template_grants (template_id, permission_id) VALUES (?1, ?2)")
      .bind_all(newtown_only, permission_id(PermissionScope::Project, "can_view_permits"))
      .run();

  // Each row breaks a different condition: the organisation, the scope, or the project the
  // template was made for.
  const struct {
    const char* what;
    std::string template_id;
  } foreign[] = {
      {"another organisation's template", template_id(kSouthernCross, "Owner")},
      {"an organisation template in a project", template_id(kHarbourside, "Owner")},
      {"another project's template", newtown_only},
  };
  for (const auto& row : foreign) {
    // A misspelt or unseeded name would give an empty id, and the row would no longer test a
    // foreign template.
    ASSERT_FALSE(row.template_id.empty()) << row.what;
    assign_in_tower(kJakeId, row.template_id);
    // Jake stays a member of the tower, so the result is an empty object and not null.
    EXPECT_EQ(project_map(kJakeId, kTower), json::object()) << row.what;
  }

  // The organisation's project template, whole-organisation or the tower's own, does count.
  assign_in_tower(kJakeId, template_id(kHarbourside, "Site Supervisor"));
  // Permits is the tool missing from Jake's seeded map, so its presence can only come from the
  // template just assigned.
  EXPECT_TRUE(project_map(kJakeId, kTower).contains("permits"));
}

TEST_F(AccessResolverTest, CanAndRecordFlagsFollowTheMapsAndArchiving) {
  const auto liam = context_of(kLiamId);
  EXPECT_TRUE(can(liam, {kHarbourside, kTower}, "can_view_permits"));
  EXPECT_FALSE(can(liam, {kHarbourside, kTower}, "can_create_permits"));
  EXPECT_FALSE(can(liam, {kSouthernCross, kTower}, "can_view_permits"));  // the project is not theirs
  EXPECT_TRUE(can(liam, {kHarbourside, std::nullopt}, "can_view_directory"));
  EXPECT_FALSE(can(liam, {kHarbourside, std::nullopt}, "can_manage_permissions"));
  // This form takes the connection and a user id in place of a loaded context. An unknown user
  // gets a plain false, not an error.
  EXPECT_TRUE(can(db(), kSarahId, {kHarbourside, kNewtown}, "can_manage_permits"));
  EXPECT_FALSE(can(db(), "no-such-user", {kHarbourside, kTower}, "can_view_permits"));

  // The middle key is left empty because there is no edit permission to name here; the edit flag
  // then stays false even for Daniel, who holds everything in the tower.
  const ToolActionKeys permits{"can_create_permits", "", "can_manage_permits"};
  // Refers into the context held by liam, which must stay alive while tower is used.
  const auto& tower = *liam.project(kTower);
  const auto liam_flags = record_flags(tower, permits);
  EXPECT_FALSE(liam_flags.can_create);
  EXPECT_FALSE(liam_flags.can_manage);
  // Same user and project with other keys: Liam manages site messages but only views permits, so
  // the false flags above come from the keys and not from the project.
  EXPECT_TRUE(record_flags(tower, {"can_create_site_messages", "", "can_manage_site_messages"}).can_manage);

  const auto daniel = context_of(kDanielId);
  EXPECT_EQ(record_flags(*daniel.project(kTower), permits).to_json(),
            json({{"canCreate", true}, {"canEdit", false}, {"canManage", true}}));
  // An archived project is read-only even for its administrator.
  EXPECT_EQ(record_flags(*daniel.project(kNewtown), permits).to_json(),
            json({{"canCreate", false}, {"canEdit", false}, {"canManage", false}}));
}

}  // namespace
}  // namespace mavoli::service
