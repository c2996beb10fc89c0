// Compressed files kept between packer runs, so repacking after an interface rebuild only recompresses the
// files that changed (quality 11 costs about a second per megabyte).
#pragma once

#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <string>

namespace mavoli::packer {

class CompressionCache {
 public:
  explicit CompressionCache(std::filesystem::path folder);

  // The stored compression of `original` at these settings. A hit is decompressed and compared with
  // `original` before it is trusted, so a key collision or a damaged file can only cost a recompression.
  std::optional<std::string> find(const std::string& original, int quality, int window_bits);

  // Best effort: a cache that cannot be written only makes the next run slower.
  void store(const std::string& original, int quality, int window_bits, const std::string& compressed);

  // Removes the stored files this run neither found nor stored, so the folder tracks the current inputs
  // instead of growing with every build.
  void remove_unused();

 private:
  std::string file_name(const std::string& original, int quality, int window_bits) const;

  std::filesystem::path folder_;
  std::mutex mutex_;
  std::set<std::string> used_;
};

}  // namespace mavoli::packer
