#pragma once

#include "core/database.hpp"

namespace mavoli::service {

// The demonstration organisations' document and mail lists (the default entries), switched on for every one
// of their projects, so the document register and mail open ready to use. Runs inside the demonstration data's
// transaction.
void seed_demo_tool_settings(Connection& connection);

}  // namespace mavoli::service
