// Demonstration workspaces: someone who signs in from the "start your demo" page gets an organisation of
// their own, marked as a demonstration that runs for fourteen days, with one sample project, and it becomes
// their active organisation. Asking again answers the workspace they already have (running or ended), so a
// demonstration cannot be renewed by signing in again.

#include "core/clock.hpp"
#include "core/json_reply.hpp"
#include "core/random_values.hpp"
#include "core/request_context.hpp"
#include "core/module.hpp"

namespace mavoli::service::tools::demo_workspace {
namespace {

using nlohmann::json;

// Serves one POST route that finds or creates a demonstration workspace for the signed-in user.
// The handler opens a transaction, looks for a demo organisation the user belongs to, and only
// when there is none inserts organisation, membership, project and project membership. Either way
// the organisation becomes the user's active one before the commit, and the reply is written after
// it. The helpers share the handler's connection and open no transaction of their own.
constexpr std::int64_t kDaySeconds = 24 * 60 * 60;
constexpr std::int64_t kDemoLifetimeSeconds = 14 * kDaySeconds;
constexpr std::int64_t kSampleProjectSeconds = 540 * kDaySeconds;
constexpr std::size_t kMaxOrganisationNameLength = 49;

struct Workspace {
  std::string organisation_id;
  std::optional<std::string> project_id;
  std::string expires_at;
};

// Matches by membership and takes the lowest rowid when several demo organisations fit. The expiry
// is returned but not tested, which is why an ended workspace is found too.
std::optional<Workspace> existing_workspace(Connection& db, const std::string& user_id) {
  auto row = db.prepare(
      "SELECT o.id, o.demo_expires_at, "
      "  (SELECT p.id FROM projects p WHERE p.organisation_id = o.id ORDER BY p.rowid LIMIT 1) "
      "FROM organisations o JOIN organisation_members m ON m.organisation_id = o.id "
      "WHERE m.user_id = ?1 AND o.is_demo = 1 ORDER BY o.rowid LIMIT 1");
  row.bind_all(user_id);
  if (!row.step()) return std::nullopt;
  // Columns are read out of order to fit the struct: 2 is the project, null when none is left, and
  // 1 is the expiry, empty when null.
  return Workspace{row.text(0), row.optional_text(2), row.optional_text(1).value_or("")};
}

std::string workspace_name(const SignedInUser& user) {
  const std::string first = user.first_name.value_or("");
  std::string name = first.empty() ? "Demo Workspace" : first + "'s Demo Workspace";
  // The suffix takes 17 bytes, so a first name of up to 32 bytes fits the limit of 49; a longer
  // one falls back to the plain name instead of being cut.
  return name.size() <= kMaxOrganisationNameLength ? name : "Demo Workspace";
}

Workspace create_workspace(Connection& db, const SignedInUser& user) {
  const auto now = system_now();
  Workspace workspace{random_uuid(), random_uuid(), iso_utc(now + kDemoLifetimeSeconds)};
  db.prepare(
        "INSERT INTO organisations (id, name, account_type, discipline, mail_prefix, description, is_demo, "
        "demo_expires_at) VALUES (?1, ?2, 'host', 'Builder', 'DEMO', ?3, 1, ?4)")
      .bind_all(workspace.organisation_id, workspace_name(user),
                std::string("A demonstration workspace with a sample project to explore."),
                workspace.expires_at)
      .run();
  db.prepare(
        "INSERT INTO organisation_members (id, organisation_id, user_id, is_admin) VALUES (?1, ?2, ?3, 1)")
      .bind_all(random_uuid(), workspace.organisation_id, user.id)
      .run();
  // Both dates keep the first ten characters of the ISO text, the calendar date, and derive from
  // the same reading of the clock as the expiry.
  db.prepare(
        "INSERT INTO projects (id, organisation_id, name, project_code, description, project_value, "
        "project_currency, start_date, end_date) "
        "VALUES (?1, ?2, 'Riverside Apartments (Demo)', 'DEMO-001', ?3, '18400000.00', 'AUD', ?4, ?5)")
      .bind_all(*workspace.project_id, workspace.organisation_id,
                std::string("Six-storey residential building with 42 apartments over a basement car park."),
                iso_utc(now).substr(0, 10), iso_utc(now + kSampleProjectSeconds).substr(0, 10))
      .run();
  // Project membership is a row of its own; being the organisation's administrator does not put
  // the user among the project's members.
  db.prepare("INSERT INTO project_members (id, project_id, user_id, is_admin) VALUES (?1, ?2, ?3, 1)")
      .bind_all(random_uuid(), *workspace.project_id, user.id)
      .run();
  return workspace;
}

void start_demo(Request& request) {
  auto& exchange = request.exchange;
  const auto& context = request.user();
  auto& db = exchange.db();
  Transaction transaction(db);
  auto workspace = existing_workspace(db, context.user.id);
  // Must be read before the next line fills workspace; it also picks 201 or 200 below.
  const bool created = !workspace;
  if (created) workspace = create_workspace(db, context.user);
  // Runs for a found workspace too, so a user who had switched to another organisation is brought
  // back.
  db.prepare("UPDATE users SET active_organisation_id = ?1 WHERE id = ?2")
      .bind_all(workspace->organisation_id, context.user.id)
      .run();
  transaction.commit();
  reply_success(exchange.response,
                {{"organisationId", workspace->organisation_id},
                 {"projectId", workspace->project_id ? json(*workspace->project_id) : json(nullptr)},
                 {"demoExpiresAt", workspace->expires_at},
                 {"created", created}},
                created ? 201 : 200);
}

void declare_routes(RouteTable& routes) {
  routes.add({.method = "POST", .path = "/api/demo/workspace", .scope = Scope::User, .writes = true,
              .handler = start_demo});
}

const ModuleRegistration registered{{.name = "demo_workspace", .routes = declare_routes}};

}  // namespace

}  // namespace mavoli::service::tools::demo_workspace
