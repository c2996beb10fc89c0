#pragma once

#include <string>
#include <vector>

#include "core/database.hpp"
#include "core/file_store.hpp"

namespace mavoli::service::tools::images {

// The stored logos and photos of an organisation and of all its projects, or of one project: read before the
// owner's rows are deleted, removed from the object store once they are.
std::vector<std::string> organisation_image_keys(Connection& db, const std::string& organisation_id);
std::vector<std::string> project_image_keys(Connection& db, const std::string& project_id);

// Removes the objects; one that cannot be removed is logged and the rest still go.
void forget_images(const FileStore& objects, const std::vector<std::string>& keys);

}  // namespace mavoli::service::tools::images
