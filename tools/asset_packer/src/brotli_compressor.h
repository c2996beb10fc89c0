// Brotli compression of the packed files, spread over the machine's cores.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "compression_cache.h"
#include "expected.h"
#include "source_files.h"

namespace mavoli::packer {

// Quality 11 (the densest) costs about a second per megabyte here; above this size a file is compressed at
// quality 9 instead, which is about twenty times faster and only ~15% larger, so one huge file cannot
// dominate the build. Interface chunks are far below it.
inline constexpr std::size_t kDensestQualityLimit = 4u << 20;

int brotli_quality_for(std::size_t size);

// Compresses each file independently; the output order matches the input order whatever the scheduling.
// With a cache, unchanged files are taken from it instead of being compressed again.
Expected<std::vector<std::string>> compress_all(const std::vector<SourceFile>& files,
                                               CompressionCache* cache = nullptr);

}  // namespace mavoli::packer
