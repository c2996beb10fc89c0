#pragma once

#include "database.hpp"

namespace mavoli::service {

// The records behind the sign-in limits and the object store: when each e-mail code went out, each account's
// budget of wrong codes, and one row per stored file. Existing pictures and avatars are recorded as they are.
void create_security_schema(Connection& connection);

}  // namespace mavoli::service
