// A packed table in memory: the files' compressed bytes in one blob, their entries placed by the perfect
// hash.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "compression_cache.h"
#include "mavoli/asset_table_format.h"
#include "expected.h"
#include "source_files.h"

namespace mavoli::packer {

struct PackedEntry {
  std::string path;
  std::string mime;
  std::uint64_t data_offset = 0;
  std::uint32_t compressed_size = 0;
  std::uint32_t original_size = 0;
};

struct PackedTable {
  std::vector<PackedEntry> slots;  // indexed by perfect-hash slot
  std::vector<mavoli::assets::Displacement> displacements;
  std::uint64_t seed = 0;
  std::string blob;  // compressed files back to back, in path order
  std::uint64_t original_bytes = 0;
};

// Compresses `files` (sorted by path, as collect_source_files returns them) and indexes them.
Expected<PackedTable> pack_files(const std::vector<SourceFile>& files, CompressionCache* cache = nullptr);

// Collects and packs in one step. Fails when the roots hold no file at all: an empty table is always a
// build mistake (wrong folder, interface not built).
Expected<PackedTable> pack_roots(const std::vector<std::filesystem::path>& roots,
                                CompressionCache* cache = nullptr);

// The packed table seen through the host's own layout, so it can be searched with the host's lookup.
// Borrows from the PackedTable, which must outlive it and stay unchanged.
class TableView {
 public:
  explicit TableView(const PackedTable& packed);
  TableView(const TableView&) = delete;
  TableView& operator=(const TableView&) = delete;

  const mavoli::assets::Table& table() const { return table_; }

 private:
  std::vector<mavoli::assets::Entry> entries_;
  mavoli::assets::Table table_;
};

}  // namespace mavoli::packer
