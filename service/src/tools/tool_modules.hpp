#pragma once

namespace mavoli::service {

class Router;

// Each tool module adds its routes (and its status tables) to the router. register_all_tools() calls them in
// order; a new module adds its line there.
namespace tools::auth {
void register_routes(Router& router);
}
namespace tools::provider_sign_in {
void register_routes(Router& router);
}
namespace tools::onboarding {
void register_routes(Router& router);
}
namespace tools::organisations {
void register_routes(Router& router);
}
namespace tools::projects {
void register_routes(Router& router);
}
namespace tools::layout {
void register_routes(Router& router);
}
namespace tools::object_storage {
void register_routes(Router& router);
}
namespace tools::dev_outbox {
void register_routes(Router& router);
}
namespace tools::desktop_releases {
void register_routes(Router& router);
}
namespace tools::permission_templates {
void register_routes(Router& router);
}
namespace tools::permission_assignments {
void register_routes(Router& router);
}
namespace tools::permission_pages {
void register_routes(Router& router);
}
namespace tools::global_search {
void register_routes(Router& router);
}
namespace tools::contact_forms {
void register_routes(Router& router);
}
namespace tools::shell_counts {
void register_routes(Router& router);
}

namespace tools::demo_workspace {
void register_routes(Router& router);
}
namespace tools::organisation_settings {
void register_routes(Router& router);
}
namespace tools::project_settings {
void register_routes(Router& router);
}
namespace tools::images {
void register_routes(Router& router);
}
namespace tools::dashboards {
void register_routes(Router& router);
}
namespace tools::tool_templates {
void register_routes(Router& router);
}
namespace tools::billing_test_mode {
void register_routes(Router& router);
}

void register_all_tools(Router& router);

}  // namespace mavoli::service
