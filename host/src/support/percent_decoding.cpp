/*
 * Decodes percent escapes in a single pass that never looks at its own output again.
 */
#include "percent_decoding.h"

namespace mavoli {
namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

Expected<std::string> percent_decode(std::string_view text) {
  std::string decoded;
  decoded.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '%') {
      // Both digits must lie inside the text: "%4" at the end fails, while "%2F" gives 2 * 16 + 15
      // = 47, a slash.
      int high = i + 2 < text.size() ? hex_value(text[i + 1]) : -1;
      int low = i + 2 < text.size() ? hex_value(text[i + 2]) : -1;
      if (high < 0 || low < 0) return Failure{"broken percent escape"};
      c = static_cast<char>(high * 16 + low);
      i += 2;
    }
    // Tested after decoding, so "%00" fails just like a raw NUL.
    if (c == '\0') return Failure{"NUL byte"};
    decoded.push_back(c);
  }
  return decoded;
}

}  // namespace mavoli
