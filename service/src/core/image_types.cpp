#include "image_types.hpp"

namespace mavoli::service {

std::optional<std::string_view> sniffed_image_extension(std::string_view bytes) {
  if (bytes.starts_with("\x89PNG\r\n\x1a\n")) return "png";
  if (bytes.starts_with("\xff\xd8\xff")) return "jpg";
  if (bytes.size() >= 12 && bytes.starts_with("RIFF") && bytes.substr(8, 4) == "WEBP") return "webp";
  return std::nullopt;
}

}  // namespace mavoli::service
