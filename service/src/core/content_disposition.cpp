/*
 * Builds the plain and the encoded form of the name in one pass over its bytes, so a two-byte
 * UTF-8 character becomes two underscores in one and two percent escapes in the other.
 */
#include "content_disposition.hpp"

namespace mavoli::service {

std::string content_disposition(bool attachment, std::string_view file_name) {
  std::string ascii;
  std::string encoded;
  constexpr char kHex[] = "0123456789ABCDEF";
  for (const char ch : file_name) {
    const auto c = static_cast<unsigned char>(ch);
    const bool printable = c >= 0x20 && c < 0x7F;
    ascii += printable && c != '"' && c != '\\' ? ch : '_';
    const bool unreserved = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                            c == '.' || c == '_' || c == '-' || c == '~';
    if (unreserved) {
      encoded += ch;
    } else {
      encoded += '%';
      // High four bits first: byte 0xC3 becomes %C3.
      encoded += kHex[c >> 4];
      encoded += kHex[c & 0x0F];
    }
  }
  // Happens just for an empty name, which then gets no filename* part either.
  if (ascii.empty()) ascii = "file";
  std::string value = attachment ? "attachment" : "inline";
  value += "; filename=\"" + ascii + "\"";
  if (!encoded.empty()) value += "; filename*=UTF-8''" + encoded;
  return value;
}

}  // namespace mavoli::service
