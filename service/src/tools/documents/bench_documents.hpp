#pragma once

#include "core/routes.hpp"

namespace mavoli::service::tools::documents {

// POST /api/dev/documents/bench-seed (development page, --dev-endpoints only, callers on this machine):
// fills a project with the register benchmark's documents.
void declare_bench_routes(RouteTable& routes);

}  // namespace mavoli::service::tools::documents
