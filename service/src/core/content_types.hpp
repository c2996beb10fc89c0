#pragma once

#include <filesystem>
#include <string_view>

namespace mavoli::service {

// The Content-Type for a file by its extension; "application/octet-stream" when unknown.
std::string_view content_type_for(const std::filesystem::path& path);

}  // namespace mavoli::service
