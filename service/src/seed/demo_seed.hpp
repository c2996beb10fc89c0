#pragma once

#include <string_view>

#include "core/database.hpp"
#include "core/password_hasher.hpp"
#include "core/result.hpp"

namespace mavoli::service {

// The demonstration data (service/seed/demo.json, built into the program).
std::string_view demo_seed_json();

// True when the database holds no organisations and no users: the only state a seed is applied to.
bool database_is_empty(Connection& connection);

// Inserts the demonstration organisations, projects, templates, accounts (all with `password`), memberships
// and directory people in one transaction: all of it or, on any error, none of it.
Status seed_demo_data(Connection& connection, const PasswordHasher& passwords, std::string_view password,
                      std::string_view seed_json = demo_seed_json());

}  // namespace mavoli::service
