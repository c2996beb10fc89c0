// Counts the shell shows beside sidebar entries: the project badges carried by the project layout, and the
// number of overdue project mails fetched beside Mail.
//
// The registers these count (approval workflows, inspection issues, submittals, my items) are not kept by this
// service yet. A module that keeps one adds a BadgeCounter with the badge's key to its
// descriptor; a badge no module counts yet answers 0, so the sidebar always finds all four.

#include "tools/shell_counts.hpp"

#include "core/json_reply.hpp"
#include "core/module.hpp"

namespace mavoli::service::tools::shell_counts {
namespace {

using nlohmann::json;

// Sent mails of the project awaiting a requested response past its due date.
std::int64_t overdue_mail_count(Connection& db, const ProjectAccess& project) {
  return db
      .single_integer(
          "SELECT COUNT(*) FROM mail_items WHERE project_id = ?1 AND is_draft = 0 AND response_id IS NOT NULL "
          "AND response_date IS NOT NULL AND substr(response_date, 1, 10) < strftime('%Y-%m-%d', 'now')",
          project.id)
      .value_or(0);
}

void mail_overdue_count(Request& request) {
  reply_success(request.response(), {{"count", overdue_mail_count(request.db(), request.project())}});
}

void declare_routes(RouteTable& routes) {
  routes.add({.method = "GET",
              .path = "/api/project/{organisationId}/{projectId}/mail/overdue-count",
              .scope = Scope::Project,
              .permission = "can_view_mail",
              .handler = mail_overdue_count});
}

const ModuleRegistration registered{{.name = "shell_counts", .routes = declare_routes}};

}  // namespace

json project_badge_counts(Connection& db, const RequestContext& context, const ProjectAccess& project) {
  json counts = {{"pendingApprovalsCount", 0},
                 {"openInspectionIssueCount", 0},
                 {"pendingSubmittalReviewCount", 0},
                 {"myItemsActionRequiredCount", 0}};
  for (const auto* badge : all_badge_counters()) counts[badge->key] = badge->count(db, context, project);
  return counts;
}

}  // namespace mavoli::service::tools::shell_counts
