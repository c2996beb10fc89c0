#pragma once

#include <cstddef>
#include <string>

namespace mavoli::service {

// Everything here draws from libsodium's system generator; sodium_init() must have run (Service does it).

// `bytes` random bytes as lower-case hexadecimal (twice as many characters).
std::string random_hex(std::size_t bytes);

// A code of `digits` decimal digits, each uniform (randombytes_uniform avoids modulo bias), e.g. for the
// six-digit e-mail verification code.
std::string random_digits(std::size_t digits);

// A random (version 4) UUID in its usual text form; the id of every record the service creates.
std::string random_uuid();

}  // namespace mavoli::service
