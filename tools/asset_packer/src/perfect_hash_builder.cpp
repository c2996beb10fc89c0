#include "perfect_hash_builder.h"

#include <algorithm>
#include <limits>
#include <numeric>
#include <optional>
#include <set>
#include <string_view>

namespace mavoli::packer {
namespace {

using mavoli::assets::Displacement;
using mavoli::assets::PathHash;

// Average keys per bucket: larger means fewer displacement pairs to store, but more search per bucket.
constexpr std::uint32_t kKeysPerBucket = 4;
// Seeds to try before giving up; with distinct keys the first one almost always succeeds.
constexpr std::uint64_t kSeedAttempts = 64;

std::optional<PerfectHash> try_seed(const std::vector<std::string>& keys, std::uint64_t seed) {
  const auto key_count = static_cast<std::uint32_t>(keys.size());
  const std::uint32_t bucket_count = (key_count + kKeysPerBucket - 1) / kKeysPerBucket;

  std::vector<PathHash> hashes(key_count);
  std::vector<std::vector<std::uint32_t>> buckets(bucket_count);
  for (std::uint32_t k = 0; k < key_count; ++k) {
    hashes[k] = mavoli::assets::hash_path(keys[k], seed);
    buckets[hashes[k].bucket % bucket_count].push_back(k);
  }

  // Place the fullest buckets first, while most slots are still free.
  std::vector<std::uint32_t> order(bucket_count);
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(),
                   [&](std::uint32_t a, std::uint32_t b) { return buckets[a].size() > buckets[b].size(); });

  PerfectHash result;
  result.seed = seed;
  result.displacements.assign(bucket_count, Displacement{0, 0});
  result.slot_of_key.assign(key_count, 0);

  constexpr std::uint32_t kFree = std::numeric_limits<std::uint32_t>::max();
  std::vector<std::uint32_t> owner(key_count, kFree);
  // try_mark[slot] == attempt means the current attempt already claimed that slot for another key of the
  // bucket; a counter instead of a cleared set keeps each attempt O(bucket size).
  std::vector<std::uint64_t> try_mark(key_count, 0);
  std::uint64_t attempt = 0;
  std::vector<std::uint32_t> trial_slots;

  for (std::uint32_t b : order) {
    const std::vector<std::uint32_t>& members = buckets[b];
    if (members.empty()) break;  // sorted by size: the rest are empty too

    bool placed = false;
    for (std::uint32_t d1 = 0; d1 < key_count && !placed; ++d1) {
      for (std::uint32_t d2 = 0; d2 < key_count && !placed; ++d2) {
        ++attempt;
        const Displacement d{d1, d2};
        trial_slots.clear();
        bool fits = true;
        for (std::uint32_t k : members) {
          const std::uint32_t slot = mavoli::assets::slot_of(hashes[k], d, key_count);
          if (owner[slot] != kFree || try_mark[slot] == attempt) {
            fits = false;
            break;
          }
          try_mark[slot] = attempt;
          trial_slots.push_back(slot);
        }
        if (!fits) continue;
        for (std::size_t i = 0; i < members.size(); ++i) {
          owner[trial_slots[i]] = members[i];
          result.slot_of_key[members[i]] = trial_slots[i];
        }
        result.displacements[b] = d;
        placed = true;
      }
    }
    // Two keys with identical hashes under this seed can never be separated: try another seed.
    if (!placed) return std::nullopt;
  }
  return result;
}

}  // namespace

Expected<PerfectHash> build_perfect_hash(const std::vector<std::string>& keys) {
  if (keys.size() >= std::numeric_limits<std::uint32_t>::max())
    return Failure{"too many files for one table"};
  if (std::set<std::string_view>(keys.begin(), keys.end()).size() != keys.size()) {
    return Failure{"the perfect hash needs distinct paths"};
  }
  if (keys.empty()) return PerfectHash{};

  for (std::uint64_t seed = 0; seed < kSeedAttempts; ++seed) {
    if (auto hash = try_seed(keys, seed)) return std::move(*hash);
  }
  return Failure{"no perfect hash found for these paths after " + std::to_string(kSeedAttempts) + " seeds"};
}

}  // namespace mavoli::packer
