/*
 * Keeps compressed files in a folder, under names derived from the encoder version, the settings
 * and a hash and size of the original. A lookup rebuilds the name, reads the file and proves it by
 * decompressing; a store writes a temporary file and renames it. Both record the name in a shared
 * set, which the final clean-up uses to decide what stays.
 */
#include "compression_cache.h"

#include <brotli/decode.h>
#include <brotli/encode.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

namespace mavoli::packer {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kSuffix = ".br";

std::uint64_t fnv1a64(const std::string& bytes) {
  std::uint64_t h = 0xcbf29ce484222325ULL;
  for (char c : bytes) {
    h ^= static_cast<unsigned char>(c);
    h *= 0x100000001b3ULL;
  }
  return h;
}

// The buffer has exactly the original's size, so a stream that expands further fails to decode,
// and a shorter one is caught by the size check.
bool decompresses_to(const std::string& compressed, const std::string& original) {
  std::string decoded(original.size(), '\0');
  std::size_t size = decoded.size();
  return BrotliDecoderDecompress(compressed.size(), reinterpret_cast<const std::uint8_t*>(compressed.data()),
                                 &size, reinterpret_cast<std::uint8_t*>(decoded.data())) ==
             BROTLI_DECODER_RESULT_SUCCESS &&
         size == original.size() && decoded == original;
}

}  // namespace

CompressionCache::CompressionCache(fs::path folder) : folder_(std::move(folder)) {
  // A folder that cannot be created is no error here: lookups then miss and stores give up
  // quietly.
  std::error_code ignored;
  fs::create_directories(folder_, ignored);
}

std::string CompressionCache::file_name(const std::string& original, int quality, int window_bits) const {
  // The encoder version is part of the name: another Brotli build may compress differently.
  char name[96];
  std::snprintf(name, sizeof name, "%08x-q%d-w%d-%016llx-%zu", BrotliEncoderVersion(), quality, window_bits,
                static_cast<unsigned long long>(fnv1a64(original)), original.size());
  return std::string(name) + std::string(kSuffix);
}

std::optional<std::string> CompressionCache::find(const std::string& original, int quality, int window_bits) {
  const std::string name = file_name(original, quality, window_bits);
  std::ifstream in(folder_ / name, std::ios::binary);
  if (!in) return std::nullopt;
  std::string compressed((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad() || !decompresses_to(compressed, original)) return std::nullopt;
  // The lock covers only the set. Reading and decoding happen before it, so workers do not wait
  // for each other's files.
  const std::lock_guard lock(mutex_);
  used_.insert(name);
  return compressed;
}

void CompressionCache::store(const std::string& original, int quality, int window_bits,
                             const std::string& compressed) {
  const std::string name = file_name(original, quality, window_bits);
  {
    // The name is claimed before anything is written, so two threads with equal inputs never open
    // the same temporary file.
    const std::lock_guard lock(mutex_);
    // Two identical inputs in one pack share a name; the first writer is enough.
    if (!used_.insert(name).second) return;
  }
  const fs::path target = folder_ / name;
  const fs::path temporary = folder_ / (name + ".tmp");
  std::error_code ec;
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(compressed.data(), static_cast<std::streamsize>(compressed.size()));
    out.flush();
    if (!out) {
      fs::remove(temporary, ec);
      return;
    }
  }
  // The temporary lies in the same folder, so the rename stays within one file system, and the
  // final name appears only after the bytes were flushed without error.
  fs::rename(temporary, target, ec);
  if (ec) fs::remove(temporary, ec);
}

// Call it once all lookups and stores are done: a store writes its temporary file outside the
// lock, and this would delete it.
void CompressionCache::remove_unused() {
  const std::lock_guard lock(mutex_);
  std::vector<fs::path> stale;
  std::error_code ec;
  for (fs::directory_iterator it(folder_, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    // Files with other endings are left alone. Names in used_ end in ".br", so a leftover
    // ".br.tmp" is never among them and goes.
    const bool ours = name.ends_with(kSuffix) || name.ends_with(std::string(kSuffix) + ".tmp");
    if (ours && !used_.contains(name)) stale.push_back(it->path());
  }
  // Deleting waits until the walk is over, so the folder does not change under the iterator.
  for (const fs::path& file : stale) fs::remove(file, ec);
}

}  // namespace mavoli::packer
