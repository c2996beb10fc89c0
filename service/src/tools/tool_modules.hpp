#pragma once

namespace mavoli::service {

class Router;

// The modules not yet declared through a ModuleDescriptor (core/module.hpp) add their routes to the router
// here. A new module declares a descriptor in its own file instead and is not listed.
namespace tools::auth {
void register_routes(Router& router);
}
namespace tools::provider_sign_in {
void register_routes(Router& router);
}
namespace tools::onboarding {
void register_routes(Router& router);
}
namespace tools::object_storage {
void register_routes(Router& router);
}
namespace tools::dev_outbox {
void register_routes(Router& router);
}
namespace tools::contact_forms {
void register_routes(Router& router);
}

namespace tools::images {
void register_routes(Router& router);
}

void register_all_tools(Router& router);

}  // namespace mavoli::service
