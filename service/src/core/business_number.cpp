/*
 * Copies the text without its spaces, tabs, dashes and dots, leaving other characters unchecked.
 */
#include "business_number.hpp"

namespace mavoli::service {

std::string cleaned_business_number(std::string_view text) {
  std::string cleaned;
  for (const char c : text) {
    if (c != ' ' && c != '-' && c != '.' && c != '\t') cleaned += c;
  }
  return cleaned;
}

}  // namespace mavoli::service
