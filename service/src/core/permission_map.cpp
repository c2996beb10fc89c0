/*
 * Builds and queries a map from tool keys to permission keys. grant() is the one place that adds
 * entries, and everything() fills its map through it, so a key stands at most once under a tool.
 * has() looks through the tools until it finds the key, whereas has_tool() asks about one tool
 * alone.
 */
#include "permission_map.hpp"

#include <algorithm>

namespace mavoli::service {

PermissionMap PermissionMap::everything(PermissionScope scope) {
  PermissionMap map;
  for (const auto& permission : permission_catalogue()) {
    if (permission.scope == scope) map.grant(permission.tool_key, permission.key);
  }
  return map;
}

void PermissionMap::grant(std::string_view tool_key, std::string_view permission_key) {
  auto it = tools_.find(tool_key);
  // A std::string is made only for a new tool; std::less<> lets find() compare the view directly.
  if (it == tools_.end()) it = tools_.emplace(std::string(tool_key), std::vector<std::string>{}).first;
  if (std::find(it->second.begin(), it->second.end(), permission_key) == it->second.end()) {
    it->second.emplace_back(permission_key);
  }
}

bool PermissionMap::has(std::string_view permission_key) const {
  return std::any_of(tools_.begin(), tools_.end(), [&](const auto& tool) {
    return std::find(tool.second.begin(), tool.second.end(), permission_key) != tool.second.end();
  });
}

bool PermissionMap::has_tool(std::string_view tool_key) const {
  const auto it = tools_.find(tool_key);
  return it != tools_.end() && !it->second.empty();
}

nlohmann::json PermissionMap::to_json() const {
  nlohmann::json object = nlohmann::json::object();
  for (const auto& [tool, keys] : tools_) object[tool] = keys;
  return object;
}

}  // namespace mavoli::service
