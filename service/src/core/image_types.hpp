#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace mavoli::service {

// The file extension of an uploaded picture judged by its first bytes, never by the name or type the upload
// claims: "png", "jpg" or "webp". nullopt for anything else, which is then refused, so a stored picture is
// always served with the content type of what it really is.
std::optional<std::string_view> sniffed_image_extension(std::string_view bytes);
// The same for a received file, judged by its first bytes; nullopt also when it cannot be read.
std::optional<std::string_view> sniffed_image_file_extension(const std::filesystem::path& file);

}  // namespace mavoli::service
