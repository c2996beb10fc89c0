// Content types of packed files, decided once at pack time from the file name.
#pragma once

#include <string_view>

namespace mavoli::packer {

// The content type served for `path` (a table path such as "/_app/x.js"); unknown kinds are
// "application/octet-stream".
std::string_view mime_type_for(std::string_view path);

}  // namespace mavoli::packer
