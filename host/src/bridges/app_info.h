// app.version, app.name and app.identifier: the product identity the interface reads back (the
// About notice shows "<name> v<version>"); app.shell_version (the web engine's version) and
// app.package_kind (how this copy was installed).
#pragma once

#include "command_router.h"
#include "configuration.h"

namespace mavoli {

void register_app_info_commands(CommandRouter& router, const Configuration& config);

}  // namespace mavoli
