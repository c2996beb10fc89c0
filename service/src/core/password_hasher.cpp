#include "password_hasher.hpp"

#include <sodium.h>

namespace mavoli::service {

std::optional<std::string> PasswordHasher::hash(std::string_view password) const {
  const bool fast = cost_ == Cost::Fast;
  const unsigned long long ops = fast ? crypto_pwhash_OPSLIMIT_MIN : crypto_pwhash_OPSLIMIT_INTERACTIVE;
  const std::size_t memory = fast ? crypto_pwhash_MEMLIMIT_MIN : crypto_pwhash_MEMLIMIT_INTERACTIVE;
  char out[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str(out, password.data(), password.size(), ops, memory) != 0) return std::nullopt;
  return std::string(out);
}

bool PasswordHasher::verify(std::string_view stored_hash, std::string_view password) const {
  // crypto_pwhash_str_verify needs a NUL-terminated text that fits its buffer.
  if (stored_hash.empty() || stored_hash.size() >= crypto_pwhash_STRBYTES) return false;
  const std::string terminated(stored_hash);
  return crypto_pwhash_str_verify(terminated.c_str(), password.data(), password.size()) == 0;
}

bool PasswordHasher::verify_without_account(std::string_view password) const {
  std::call_once(stand_in_->made, [this] {
    // A random password nobody knows: what matters is that the hash has the cost of a real one.
    unsigned char secret[32];
    randombytes_buf(secret, sizeof secret);
    stand_in_->hash = hash(std::string_view(reinterpret_cast<const char*>(secret), sizeof secret)).value_or("");
  });
  verify(stand_in_->hash, password);
  return false;
}

}  // namespace mavoli::service
