/*
 * Turns bytes from libsodium's generator into hexadecimal text, decimal codes and UUIDs.
 * random_hex() and random_uuid() both write their bytes out through to_hex().
 */
#include "random_values.hpp"

#include <sodium.h>

#include <array>
#include <vector>

namespace mavoli::service {
namespace {

std::string to_hex(const unsigned char* data, std::size_t size) {
  // sodium_bin2hex also writes a closing NUL: 16 bytes need 33 characters, and pop_back() leaves
  // the 32 digits.
  std::string hex(size * 2 + 1, '\0');
  sodium_bin2hex(hex.data(), hex.size(), data, size);
  hex.pop_back();
  return hex;
}

}  // namespace

std::string random_hex(std::size_t bytes) {
  std::vector<unsigned char> data(bytes);
  randombytes_buf(data.data(), data.size());
  std::string hex = to_hex(data.data(), data.size());
  // Clears the raw bytes before the vector gives its memory back; the returned text still holds
  // the value.
  sodium_memzero(data.data(), data.size());
  return hex;
}

std::string random_digits(std::size_t digits) {
  std::string code;
  code.reserve(digits);
  for (std::size_t i = 0; i < digits; ++i) code.push_back(static_cast<char>('0' + randombytes_uniform(10)));
  return code;
}

std::string random_uuid() {
  std::array<unsigned char, 16> bytes{};
  randombytes_buf(bytes.data(), bytes.size());
  // Replaces the high four bits and keeps the random low ones: 0xab becomes 0x4b.
  bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0f) | 0x40);  // version 4
  bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3f) | 0x80);  // RFC 4122 variant
  const std::string hex = to_hex(bytes.data(), bytes.size());
  return hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" + hex.substr(16, 4) + "-" +
         hex.substr(20);
}

}  // namespace mavoli::service
