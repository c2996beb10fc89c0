#include "tools/tool_modules.hpp"

namespace mavoli::service {

void register_all_tools(Router& router) {
  tools::auth::register_routes(router);
  tools::provider_sign_in::register_routes(router);
  tools::onboarding::register_routes(router);
  tools::organisations::register_routes(router);
  tools::projects::register_routes(router);
  tools::layout::register_routes(router);
  tools::object_storage::register_routes(router);
  tools::dev_outbox::register_routes(router);
  tools::desktop_releases::register_routes(router);
  tools::permission_templates::register_routes(router);
  tools::permission_assignments::register_routes(router);
  tools::permission_pages::register_routes(router);
  tools::global_search::register_routes(router);
  tools::contact_forms::register_routes(router);
  tools::shell_counts::register_routes(router);
  tools::organisation_settings::register_routes(router);
  tools::project_settings::register_routes(router);
  tools::images::register_routes(router);
  tools::dashboards::register_routes(router);
  tools::tool_templates::register_routes(router);
  tools::billing_test_mode::register_routes(router);
  tools::demo_workspace::register_routes(router);
}

}  // namespace mavoli::service
