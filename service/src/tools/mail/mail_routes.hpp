#pragma once

#include "core/routes.hpp"

namespace mavoli::service::tools::mail {

// The mail tool's routes, by concern; the module file declares them all.
void declare_item_routes(RouteTable& routes);      // send, drafts, inbox, item page, status, response
void declare_compose_routes(RouteTable& routes);   // the compose page's data
void declare_file_routes(RouteTable& routes);      // ZIPs, inline images, leaving compose
void declare_personal_routes(RouteTable& routes);  // signatures and text templates
void declare_bench_routes(RouteTable& routes);     // the inbox benchmark's data (development only)

}  // namespace mavoli::service::tools::mail
