// The bytes the benchmark server sends for a download, and the check both clients apply to them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace bench {

// Period 251 (a prime), so a chunk delivered at the wrong offset does not match by accident.
inline uint8_t pattern_byte(uint64_t offset) {
  return static_cast<uint8_t>(offset % 251);
}

// Applied to every chunk a client receives: its first and last byte must be the pattern bytes at
// their offsets in the body.
inline bool chunk_matches_pattern(const uint8_t* data, size_t length, uint64_t offset) {
  if (length == 0) return true;
  return data[0] == pattern_byte(offset) && data[length - 1] == pattern_byte(offset + length - 1);
}

}  // namespace bench
