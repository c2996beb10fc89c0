/*
 * Trims, lower-cases, searches and flattens text byte by byte, without a locale, and returns new
 * strings. The search lower-cases both sides first, so each call copies them.
 */
#include "plain_text.hpp"

#include <algorithm>

namespace mavoli::service {
namespace {

// Takes an unsigned char so that UTF-8 bytes from 0x80 up do not turn negative and count as below
// 0x20.
bool is_blank(unsigned char c) {
  return c == ' ' || c < 0x20 || c == 0x7f;
}

}  // namespace

std::string trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return "";
  const auto last = text.find_last_not_of(" \t\r\n");
  return std::string(text.substr(first, last - first + 1));
}

std::string ascii_lower(std::string_view text) {
  std::string lowered(text);
  std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                 [](unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  return lowered;
}

bool contains_ignoring_case(std::string_view haystack, std::string_view needle) {
  return ascii_lower(haystack).find(ascii_lower(needle)) != std::string::npos;
}

std::string single_line(std::string_view text) {
  std::string line;
  bool pending_space = false;
  for (const char c : text) {
    if (is_blank(static_cast<unsigned char>(c))) {
      // A blank only notes that a space is owed, and none is owed before the first character: " a
      // \n b " gives "a b".
      pending_space = !line.empty();
      continue;
    }
    if (pending_space) line += ' ';
    pending_space = false;
    line += c;
  }
  return line;
}

}  // namespace mavoli::service
