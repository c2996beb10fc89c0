#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/database.hpp"
#include "core/file_store.hpp"
#include "core/request_context.hpp"

namespace mavoli::service::tools::images {

// The stored logos and photos of an organisation and of all its projects, or of one project: read before the
// owner's rows are deleted, removed from the object store once they are.
std::vector<std::string> organisation_image_keys(Connection& db, const std::string& organisation_id);
std::vector<std::string> project_image_keys(Connection& db, const std::string& project_id);

// The picture areas of the object store ("organisations/<id>/…", "projects/<id>/…"): whether `key` lies in
// one, and whether the caller may see the owner of the area it lies in (true for a key in none).
bool in_image_area(std::string_view key);
bool may_see_image_area(const RequestContext& context, std::string_view key);

// Removes the objects; one that cannot be removed is logged and the rest still go.
void forget_images(const FileStore& objects, const std::vector<std::string>& keys);

}  // namespace mavoli::service::tools::images
