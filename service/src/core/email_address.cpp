/*
 * Brings e-mail addresses to one comparable form and checks their shape by syntax alone. The two
 * functions are independent: is_valid_email does not trim, so text with spaces around it fails
 * unless it went through normalise_email first.
 */
#include "email_address.hpp"

#include <algorithm>
#include <cctype>

namespace mavoli::service {
namespace {

bool is_ascii_alnum(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) != 0;
}

}  // namespace

std::string normalise_email(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  std::string email(text);
  // The lambda takes unsigned char because std::tolower is undefined for negative values other
  // than EOF.
  std::transform(email.begin(), email.end(), email.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return email;
}

bool is_valid_email(std::string_view email) {
  if (email.size() > 254) return false;
  const auto at = email.find('@');
  if (at == std::string_view::npos || at == 0 || email.find('@', at + 1) != std::string_view::npos)
    return false;
  const auto local = email.substr(0, at);
  const auto domain = email.substr(at + 1);
  // The local part has at least one character here, since an '@' at position 0 was refused above;
  // front() and back() rely on that.
  if (local.size() > 64 || local.front() == '.' || local.back() == '.' || local.find("..") != local.npos) {
    return false;
  }
  const auto local_ok = std::all_of(local.begin(), local.end(), [](char c) {
    return is_ascii_alnum(c) || c == '.' || c == '_' || c == '%' || c == '+' || c == '-';
  });
  if (!local_ok) return false;

  std::size_t start = 0;
  std::string_view last_label;
  int labels = 0;
  while (start <= domain.size()) {
    const auto dot = domain.find('.', start);
    const auto label = domain.substr(start, dot == domain.npos ? domain.npos : dot - start);
    if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') return false;
    if (!std::all_of(label.begin(), label.end(), [](char c) { return is_ascii_alnum(c) || c == '-'; })) {
      return false;
    }
    last_label = label;
    ++labels;
    if (dot == domain.npos) break;
    start = dot + 1;
  }
  return labels >= 2 && last_label.size() >= 2 &&
         std::all_of(last_label.begin(), last_label.end(),
                     [](char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; });
}

}  // namespace mavoli::service
