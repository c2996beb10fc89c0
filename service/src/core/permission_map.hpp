#pragma once

#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "permission_catalogue.hpp"

namespace mavoli::service {

// What a user holds in one organisation or project: tool key -> permission keys held in that tool. This is
// the `orgPermissions` / `projectPermissions` object the interface receives, and what the service checks.
class PermissionMap {
 public:
  // Every permission of the scope: organisation and project administrators hold these.
  static PermissionMap everything(PermissionScope scope);

  void grant(std::string_view tool_key, std::string_view permission_key);
  bool has(std::string_view permission_key) const;
  bool has_tool(std::string_view tool_key) const;
  bool empty() const { return tools_.empty(); }

  nlohmann::json to_json() const;

 private:
  std::map<std::string, std::vector<std::string>, std::less<>> tools_;
};

}  // namespace mavoli::service
