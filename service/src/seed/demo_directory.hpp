#pragma once

#include <map>
#include <string>

#include "core/database.hpp"

namespace mavoli::service {

// The ids the demonstration data gave its records, by their keys in seed/demo.json.
struct DemoSeedIds {
  const std::map<std::string, std::string>& organisations;
  const std::map<std::string, std::string>& projects;
  const std::map<std::string, std::string>& templates;
  const std::map<std::string, std::string>& users;
};

// The demonstration organisations' wider staff (members without an account password, who cannot sign in),
// the tower project's crews with their templates and induction states, and a few saved register views.
// Runs inside the demonstration data's transaction; throws on a key the data does not have.
void seed_demo_directory(Connection& connection, const DemoSeedIds& ids);

}  // namespace mavoli::service
