/*
 * Signs messages with a key kept on disk, so signatures stay valid across restarts. Checking
 * recomputes the signature and compares, so both sides must build the message byte for byte alike.
 * Replacing the key file ends every signature made before.
 */
#include "address_signer.hpp"

#include <sodium.h>

#include <fstream>
#include <iterator>

#include "atomic_file.hpp"

namespace mavoli::service {

Result<AddressSigner> AddressSigner::load_or_create(const std::filesystem::path& file) {
  {
    std::ifstream in(file, std::ios::binary);
    std::string key((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (key.size() == crypto_auth_hmacsha256_KEYBYTES) return AddressSigner(std::move(key));
  }
  std::string key(crypto_auth_hmacsha256_KEYBYTES, '\0');
  crypto_auth_hmacsha256_keygen(reinterpret_cast<unsigned char*>(key.data()));
  // Failing here keeps a key that was not stored from signing addresses that would stop verifying
  // after a restart.
  if (auto written = write_file_atomically(file, key, 0600); !written) return written.error();
  return AddressSigner(std::move(key));
}

std::string AddressSigner::sign(std::string_view message) const {
  unsigned char mac[crypto_auth_hmacsha256_BYTES];
  crypto_auth_hmacsha256_state state;
  crypto_auth_hmacsha256_init(&state, reinterpret_cast<const unsigned char*>(key_.data()), key_.size());
  crypto_auth_hmacsha256_update(&state, reinterpret_cast<const unsigned char*>(message.data()), message.size());
  crypto_auth_hmacsha256_final(&state, mac);
  // 32 bytes become 64 digits plus a NUL, 65 in all; the returned string leaves the NUL out.
  char hex[2 * sizeof mac + 1];
  sodium_bin2hex(hex, sizeof hex, mac, sizeof mac);
  return std::string(hex, 2 * sizeof mac);
}

bool AddressSigner::verify(std::string_view message, std::string_view signature) const {
  if (!ready()) return false;
  const auto expected = sign(message);
  // sodium_memcmp reads the same number of bytes from both sides, so a shorter signature would be
  // read past its end.
  if (signature.size() != expected.size()) return false;
  return sodium_memcmp(expected.data(), signature.data(), expected.size()) == 0;
}

}  // namespace mavoli::service
