// Building the minimal perfect hash (hash and displace) that the host uses to find a path in its table.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "mavoli/asset_table_format.h"
#include "expected.h"

namespace mavoli::packer {

struct PerfectHash {
  std::uint64_t seed = 0;
  std::vector<mavoli::assets::Displacement> displacements;  // one per bucket
  std::vector<std::uint32_t> slot_of_key;                   // keys[i] lives in slot slot_of_key[i]
};

// Builds a hash that sends every key to its own slot in [0, keys.size()). Keys must be distinct. The result
// depends only on the keys and their order, never on time or memory addresses, so packing is reproducible.
Expected<PerfectHash> build_perfect_hash(const std::vector<std::string>& keys);

}  // namespace mavoli::packer
