/*
 * Hands one router to each of these tool modules in turn, so that a single call registers the
 * routes of them all.
 */
#include "tools/tool_modules.hpp"

namespace mavoli::service {

void register_all_tools(Router& router) {
  tools::auth::register_routes(router);
  tools::provider_sign_in::register_routes(router);
  tools::onboarding::register_routes(router);
  tools::object_storage::register_routes(router);
  tools::dev_outbox::register_routes(router);
  tools::contact_forms::register_routes(router);
  tools::images::register_routes(router);
}

}  // namespace mavoli::service
