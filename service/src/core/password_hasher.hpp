#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace mavoli::service {

// Hashes and checks account passwords with libsodium's crypto_pwhash_str (Argon2id; the salt and cost are
// inside the stored text, so a hash made at one cost still verifies after the cost changes).
class PasswordHasher {
 public:
  enum class Cost {
    Interactive,  // libsodium's interactive limits: what accounts get
    Fast,         // the minimum limits: only for test runs, selected with --fast-password-hashing
  };

  explicit PasswordHasher(Cost cost = Cost::Interactive) : cost_(cost) {}

  // nullopt when libsodium cannot allocate the memory the cost asks for.
  std::optional<std::string> hash(std::string_view password) const;

  // False for a wrong password and for a stored text that is not a valid hash.
  bool verify(std::string_view stored_hash, std::string_view password) const;

 private:
  Cost cost_;
};

}  // namespace mavoli::service
