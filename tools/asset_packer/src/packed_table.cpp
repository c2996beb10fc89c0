/*
 * Turns source files into a packed table: a perfect hash over the paths, the compressed bytes
 * joined in one blob, and an entry per file that says where its bytes lie. pack_roots gathers the
 * files and hands them to pack_files; TableView then lays pointers over the result. The hash, the
 * compressed list and the files share one index, so their order must not change in between.
 */
#include "packed_table.h"

#include "brotli_compressor.h"
#include "mime_types.h"
#include "perfect_hash_builder.h"

namespace mavoli::packer {

Expected<PackedTable> pack_files(const std::vector<SourceFile>& files, CompressionCache* cache) {
  std::vector<std::string> paths;
  paths.reserve(files.size());
  for (const SourceFile& file : files) paths.push_back(file.path);

  // Comes before compression, so paths that cannot be hashed fail before the slow work starts.
  Expected<PerfectHash> hash = build_perfect_hash(paths);
  if (!hash) return Failure{hash.error()};

  Expected<std::vector<std::string>> compressed = compress_all(files, cache);
  if (!compressed) return Failure{compressed.error()};

  PackedTable packed;
  packed.seed = hash.value().seed;
  packed.displacements = std::move(hash.value().displacements);
  packed.slots.resize(files.size());

  std::size_t blob_size = 0;
  for (const std::string& c : compressed.value()) blob_size += c.size();
  packed.blob.reserve(blob_size);

  // The blob follows file order, the entries follow hash order. With compressed sizes 100 and 50
  // and slot_of_key {1, 0}, slot 1 gets offset 0 and slot 0 gets offset 100.
  for (std::size_t i = 0; i < files.size(); ++i) {
    const std::string& data = compressed.value()[i];
    PackedEntry& entry = packed.slots[hash.value().slot_of_key[i]];
    entry.path = files[i].path;
    entry.mime = std::string(mime_type_for(files[i].path));
    entry.data_offset = packed.blob.size();
    entry.compressed_size = static_cast<std::uint32_t>(data.size());
    // collect_source_files refuses files whose size exceeds 32 bits; another caller of pack_files
    // must keep to that limit.
    entry.original_size = static_cast<std::uint32_t>(files[i].bytes.size());
    packed.blob += data;
    packed.original_bytes += files[i].bytes.size();
  }
  return packed;
}

Expected<PackedTable> pack_roots(const std::vector<std::filesystem::path>& roots, CompressionCache* cache) {
  Expected<std::vector<SourceFile>> files = collect_source_files(roots);
  if (!files) return Failure{files.error()};
  if (files.value().empty()) return Failure{"no files to pack in the given roots"};
  return pack_files(files.value(), cache);
}

TableView::TableView(const PackedTable& packed) {
  entries_.reserve(packed.slots.size());
  for (const PackedEntry& e : packed.slots) {
    entries_.push_back({e.path, e.mime, e.data_offset, e.compressed_size, e.original_size});
  }
  // Taken after the last push_back, since growth could move the elements. A copied view would
  // still point at the first one's vector, hence the deleted copy.
  table_.entries = entries_.data();
  table_.entry_count = static_cast<std::uint32_t>(entries_.size());
  table_.displacements = packed.displacements.data();
  table_.bucket_count = static_cast<std::uint32_t>(packed.displacements.size());
  table_.seed = packed.seed;
  table_.data = reinterpret_cast<const unsigned char*>(packed.blob.data());
  table_.data_size = packed.blob.size();
}

}  // namespace mavoli::packer
