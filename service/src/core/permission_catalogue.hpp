#pragma once

#include <span>
#include <string>
#include <string_view>

namespace mavoli::service {

enum class PermissionScope { Organisation, Project };

std::string_view scope_word(PermissionScope scope);  // "organisation" or "project"

// One permission the service knows. `tool_key` is the key the permission is listed under in a permission map;
// `category` groups it in the template editor.
struct PermissionDefinition {
  PermissionScope scope;
  std::string_view key;
  std::string_view category;
  std::string_view tool_key;
};

std::span<const PermissionDefinition> permission_catalogue();

// Stable id of a catalogue entry, e.g. "project.can_view_permits".
std::string permission_id(PermissionScope scope, std::string_view key);

}  // namespace mavoli::service
