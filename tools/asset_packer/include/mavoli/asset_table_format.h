// The layout of an embedded file table, shared by the packer that writes it and the host that reads it.
//
// A table maps exact paths ("/index.html", "/_app/immutable/entry/start.js") to Brotli-compressed bytes.
// Lookup is a minimal perfect hash built at pack time (hash and displace): the path's hash picks a bucket,
// the bucket's displacement pair picks the slot, and the slot's stored path is compared with the request, so
// a path that is not in the table can never be mistaken for one that is.
//
// Everything here is constexpr integer arithmetic on purpose: the packer and the runtime must compute the
// same slot for the same path on every compiler and machine.
#pragma once

#include <cstdint>
#include <string_view>

namespace mavoli::assets {

// One stored file. `data_offset` and `compressed_size` address the table's data blob.
struct Entry {
  std::string_view path;
  std::string_view mime;
  std::uint64_t data_offset;
  std::uint32_t compressed_size;
  std::uint32_t original_size;
};

// Per-bucket displacement pair of the perfect hash.
struct Displacement {
  std::uint32_t d1;
  std::uint32_t d2;
};

// A complete table. `entries` is indexed by slot, so its order is the hash's, not the paths'.
struct Table {
  const Entry* entries = nullptr;
  std::uint32_t entry_count = 0;
  const Displacement* displacements = nullptr;
  std::uint32_t bucket_count = 0;
  std::uint64_t seed = 0;
  const unsigned char* data = nullptr;
  std::uint64_t data_size = 0;
};

// The three values the perfect hash needs from a path.
struct PathHash {
  std::uint32_t bucket;
  std::uint32_t f1;
  std::uint32_t f2;
};

constexpr std::uint64_t mix64(std::uint64_t x) noexcept {
  x ^= x >> 33;
  x *= 0xff51afd7ed558ccdULL;
  x ^= x >> 33;
  x *= 0xc4ceb9fe1a85ec53ULL;
  x ^= x >> 33;
  return x;
}

constexpr PathHash hash_path(std::string_view path, std::uint64_t seed) noexcept {
  std::uint64_t h = mix64(seed + 0x9e3779b97f4a7c15ULL) ^ static_cast<std::uint64_t>(path.size());
  for (char c : path) {
    h ^= static_cast<unsigned char>(c);
    h *= 0x100000001b3ULL;
  }
  const std::uint64_t a = mix64(h);
  const std::uint64_t b = mix64(h ^ 0x5851f42d4c957f2dULL);
  return {static_cast<std::uint32_t>(a >> 32), static_cast<std::uint32_t>(a),
          static_cast<std::uint32_t>(b >> 32)};
}

// Slot of a key within a table of `slot_count` entries (unsigned arithmetic wraps by definition).
constexpr std::uint32_t slot_of(const PathHash& hash, const Displacement& d,
                                std::uint32_t slot_count) noexcept {
  const std::uint64_t mixed = static_cast<std::uint64_t>(hash.f2) +
                              static_cast<std::uint64_t>(d.d1) * hash.f1 + static_cast<std::uint64_t>(d.d2);
  return static_cast<std::uint32_t>(mixed % slot_count);
}

// The entry stored under exactly `path`, or nullptr.
constexpr const Entry* find_entry(const Table& table, std::string_view path) noexcept {
  if (table.entry_count == 0 || table.bucket_count == 0) return nullptr;
  const PathHash hash = hash_path(path, table.seed);
  const Displacement& d = table.displacements[hash.bucket % table.bucket_count];
  const Entry& entry = table.entries[slot_of(hash, d, table.entry_count)];
  return entry.path == path ? &entry : nullptr;
}

// The only paths a table holds and the only request paths that are looked up: "/" followed by one or more
// non-empty segments separated by single "/", none of them "." or "..", with no control character and no
// backslash. The packer refuses files whose names break this rule, so every stored file stays reachable.
constexpr bool is_canonical_path(std::string_view path) noexcept {
  if (path.size() < 2 || path.front() != '/') return false;
  std::size_t segment_start = 1;
  for (std::size_t i = 1; i <= path.size(); ++i) {
    if (i == path.size() || path[i] == '/') {
      const std::string_view segment = path.substr(segment_start, i - segment_start);
      if (segment.empty() || segment == "." || segment == "..") return false;
      segment_start = i + 1;
      continue;
    }
    const auto byte = static_cast<unsigned char>(path[i]);
    if (byte < 0x20 || byte == 0x7f || byte == '\\') return false;
  }
  return true;
}

}  // namespace mavoli::assets
