/*
 * Compresses a batch of files with Brotli on several threads. compress_all makes a job list and
 * lets workers draw from it; each job runs compress_one, which picks its settings from the input
 * size, asks the cache first and encodes only on a miss. Workers share the job counter and the
 * cache, while results go into slots reserved per file.
 */
#include "brotli_compressor.h"

#include <brotli/encode.h>

#include <algorithm>
#include <atomic>
#include <numeric>
#include <optional>
#include <thread>

namespace mavoli::packer {
namespace {

// The smallest window that covers the whole file: no loss in density, and the decoder's ring buffer stays
// no larger than the file needs.
int window_bits_for(std::size_t size) {
  // A window of n bits reaches back 2^n - 16 bytes. For 2000 bytes, 10 bits give 1008, too few,
  // and 11 give 2032, so the result is 11.
  int bits = BROTLI_MIN_WINDOW_BITS;
  while (bits < BROTLI_MAX_WINDOW_BITS && ((std::size_t{1} << bits) - 16) < size) ++bits;
  return bits;
}

bool compress_one(const std::string& input, std::string& output, CompressionCache* cache) {
  const int quality = brotli_quality_for(input.size());
  const int window_bits = window_bits_for(input.size());
  if (cache != nullptr) {
    if (std::optional<std::string> cached = cache->find(input, quality, window_bits)) {
      output = std::move(*cached);
      return true;
    }
  }

  std::size_t capacity = BrotliEncoderMaxCompressedSize(input.size());
  if (capacity == 0) return false;  // input too large for a single Brotli call
  output.resize(capacity);
  // capacity goes in as the buffer size and comes back as the bytes written, to which output is
  // then cut.
  const bool ok = BrotliEncoderCompress(quality, window_bits, BROTLI_MODE_GENERIC, input.size(),
                                        reinterpret_cast<const std::uint8_t*>(input.data()), &capacity,
                                        reinterpret_cast<std::uint8_t*>(output.data())) == BROTLI_TRUE;
  output.resize(ok ? capacity : 0);
  if (ok && cache != nullptr) cache->store(input, quality, window_bits, output);
  return ok;
}

}  // namespace

int brotli_quality_for(std::size_t size) {
  return size <= kDensestQualityLimit ? BROTLI_MAX_QUALITY : 9;
}

Expected<std::vector<std::string>> compress_all(const std::vector<SourceFile>& files,
                                               CompressionCache* cache) {
  std::vector<std::string> outputs(files.size());
  // char rather than bool: vector<bool> packs bits, so threads marking neighbouring files would
  // race.
  std::vector<char> succeeded(files.size(), 0);

  // Largest first, so the longest job does not start last and leave the other cores idle.
  std::vector<std::size_t> order(files.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return files[a].bytes.size() > files[b].bytes.size();
  });

  std::atomic<std::size_t> next{0};
  auto worker = [&] {
    for (std::size_t i = next++; i < order.size(); i = next++) {
      const std::size_t job = order[i];
      succeeded[job] = compress_one(files[job].bytes, outputs[job], cache) ? 1 : 0;
    }
  };
  // hardware_concurrency may report 0, which the clamp lifts to 1. The calling thread works too,
  // so a count of 8 starts seven threads.
  const unsigned thread_count = std::clamp(std::thread::hardware_concurrency(), 1u, 16u);
  {
    // Leaving this scope joins the threads, so the check below reads finished results.
    std::vector<std::jthread> threads;
    for (unsigned t = 1; t < thread_count; ++t) threads.emplace_back(worker);
    worker();
  }

  for (std::size_t i = 0; i < files.size(); ++i) {
    if (!succeeded[i]) return Failure{"Brotli compression failed for " + files[i].origin.string()};
  }
  return outputs;
}

}  // namespace mavoli::packer
