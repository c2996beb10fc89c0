#pragma once

#include <nlohmann/json.hpp>

#include "core/database.hpp"
#include "core/request_context.hpp"

namespace mavoli::service::tools::shell_counts {

// The counts the project sidebar shows as badges (`badgeCounts` of the project layout):
// pendingApprovalsCount, openInspectionIssueCount, pendingSubmittalReviewCount, myItemsActionRequiredCount.
nlohmann::json project_badge_counts(Connection& db, const RequestContext& context,
                                    const ProjectAccess& project);

}  // namespace mavoli::service::tools::shell_counts
