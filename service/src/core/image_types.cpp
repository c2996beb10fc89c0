/*
 * Tells PNG, JPEG and WebP pictures apart by their leading bytes; the file variant reads a short
 * head and passes it to the byte check.
 */
#include "image_types.hpp"

#include <fstream>

namespace mavoli::service {

std::optional<std::string_view> sniffed_image_extension(std::string_view bytes) {
  if (bytes.starts_with("\x89PNG\r\n\x1a\n")) return "png";
  if (bytes.starts_with("\xff\xd8\xff")) return "jpg";
  if (bytes.size() >= 12 && bytes.starts_with("RIFF") && bytes.substr(8, 4) == "WEBP") return "webp";
  return std::nullopt;
}

std::optional<std::string_view> sniffed_image_file_extension(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  char head[16] = {};
  in.read(head, sizeof head);
  // gcount() limits the view to bytes really read, so an unreadable file gives an empty view and
  // nullopt.
  return sniffed_image_extension(std::string_view(head, static_cast<std::size_t>(in.gcount())));
}

}  // namespace mavoli::service
