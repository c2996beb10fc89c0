// Counts the shell shows beside sidebar entries: the project badges carried by the project layout, and the
// number of overdue project mails fetched beside Mail.
//
// The registers these count (approval workflows, inspection issues, submittals, my items, project mail) are
// not kept by this service yet, so with no such records every count is 0. Each count gets its query here
// when its register arrives.

#include "tools/shell_counts.hpp"

#include "core/json_reply.hpp"
#include "core/router.hpp"
#include "tools/tool_modules.hpp"

namespace mavoli::service::tools::shell_counts {
namespace {

using nlohmann::json;

// Mails awaiting a reply past their due date, among those the user may read.
std::int64_t overdue_mail_count(Connection&, const ProjectAccess&) {
  return 0;  // no project mail is stored yet
}

void mail_overdue_count(Exchange& exchange) {
  const auto context = require_user(exchange);
  const auto& project = require_project_member(context, exchange.path_param(1), exchange.path_param(2));
  require_permission(project, "can_view_mail");
  reply_success(exchange.response, {{"count", overdue_mail_count(exchange.db(), project)}});
}

}  // namespace

json project_badge_counts(Connection&, const RequestContext&, const ProjectAccess&) {
  return {{"pendingApprovalsCount", 0},
          {"openInspectionIssueCount", 0},
          {"pendingSubmittalReviewCount", 0},
          {"myItemsActionRequiredCount", 0}};
}

void register_routes(Router& router) {
  router.get("/api/project/([^/]+)/([^/]+)/mail/overdue-count", mail_overdue_count);
}

}  // namespace mavoli::service::tools::shell_counts
