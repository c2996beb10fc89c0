#pragma once

#include <memory>
#include <mutex>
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

  explicit PasswordHasher(Cost cost = Cost::Interactive)
      : cost_(cost), stand_in_(std::make_shared<StandIn>()) {}

  // nullopt when libsodium cannot allocate the memory the cost asks for.
  std::optional<std::string> hash(std::string_view password) const;

  // False for a wrong password and for a stored text that is not a valid hash.
  bool verify(std::string_view stored_hash, std::string_view password) const;

  // Does the work of verify() against a fixed hash no password matches, and answers false: sign-in runs it
  // for an address without an account (or without a password), so the time of the answer does not tell
  // whether the account exists.
  bool verify_without_account(std::string_view password) const;

 private:
  // Made once, on first use, at this hasher's cost; shared by copies.
  struct StandIn {
    std::once_flag made;
    std::string hash;
  };

  Cost cost_;
  std::shared_ptr<StandIn> stand_in_;
};

}  // namespace mavoli::service
