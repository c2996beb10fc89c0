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

PermissionMap PermissionMap::of_template(Connection& connection, std::string_view template_id) {
  PermissionMap map;
  auto statement = connection.prepare(
      "SELECT p.tool_key, p.name FROM permission_template_grants g "
      "JOIN permission_templates t ON t.id = g.template_id "
      "JOIN permissions p ON p.id = g.permission_id AND p.scope = t.scope "
      "WHERE g.template_id = ?1 ORDER BY p.rowid");
  statement.bind_all(template_id);
  while (statement.step()) map.grant(statement.text(0), statement.text(1));
  return map;
}

void PermissionMap::grant(std::string_view tool_key, std::string_view permission_key) {
  auto it = tools_.find(tool_key);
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
