#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "result.hpp"

namespace mavoli::service {

// Signs the addresses the service hands out to be used without a session (upload parts, personal uploads):
// HMAC-SHA-256 over what the address grants, with a key of the service's own that is made once per data
// folder, kept in a 0600 file beside the database, and never logged or sent.
class AddressSigner {
 public:
  AddressSigner() = default;
  explicit AddressSigner(std::string key) : key_(std::move(key)) {}

  // Reads the key from `file`, making it (32 random bytes) when the file is missing or malformed.
  static Result<AddressSigner> load_or_create(const std::filesystem::path& file);

  bool ready() const { return !key_.empty(); }

  // The signature of `message` as lower-case hexadecimal.
  std::string sign(std::string_view message) const;
  // Compares in constant time; false without a key.
  bool verify(std::string_view message, std::string_view signature) const;

 private:
  std::string key_;
};

}  // namespace mavoli::service
