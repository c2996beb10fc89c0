// mavoli-asset-packer: packs folders of files into the table the host serves its interface from.
//
//   mavoli-asset-packer --source OUT.cpp --blob OUT.bin --function NAME [--cache DIR] ROOT...
//
// Roots are read in order; a path present in two roots must have identical contents in both.

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "packed_table.h"
#include "table_writer.h"

namespace {

constexpr const char* kUsage =
    "usage: mavoli-asset-packer --source OUT.cpp --blob OUT.bin --function NAME [--cache DIR] ROOT...\n"
    "  --source    generated C++ source defining mavoli::assets::NAME()\n"
    "  --blob      file receiving the compressed bytes (embedded by the source)\n"
    "  --function  name of the function returning the table\n"
    "  --cache     folder keeping compressed files between runs (only changed files are recompressed)\n"
    "  ROOT        folders to pack, in order; a path found in two roots must be identical in both\n";

// Returns the exit status, so main can report and leave in one statement.
int fail(const std::string& message) {
  std::fprintf(stderr, "mavoli-asset-packer: %s\n", message.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  mavoli::packer::TableOutput output;
  std::vector<std::filesystem::path> roots;
  std::optional<std::filesystem::path> cache_folder;

  // Arguments are handled left to right in one pass, so the first faulty one, or a help request,
  // ends the run before later ones are looked at.
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    const bool takes_value = arg == "--source" || arg == "--blob" || arg == "--function" || arg == "--cache";
    if (takes_value) {
      // Checked before the index moves on, so a trailing "--blob" is reported instead of reading
      // past the arguments. The next argument is taken as the value whatever it looks like, even
      // if it starts with "--".
      if (i + 1 == argc) return fail(std::string(arg) + " needs a value\n" + kUsage);
      const std::string value = argv[++i];
      // A repeated option overwrites the earlier value, so the last one counts.
      if (arg == "--source") output.source = value;
      if (arg == "--blob") output.blob = value;
      if (arg == "--function") output.function_name = value;
      if (arg == "--cache") cache_folder = value;
    } else if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (arg.starts_with("--")) {
      // Only a double dash marks an unknown option; "-x" is taken as a root folder.
      return fail("unknown option " + std::string(arg) + "\n" + kUsage);
    } else {
      roots.emplace_back(arg);
    }
  }
  // An empty value counts as missing too, since only emptiness is tested.
  if (output.source.empty() || output.blob.empty() || output.function_name.empty() || roots.empty()) {
    return fail(std::string("missing arguments\n") + kUsage);
  }

  // steady_clock does not jump when the system time is adjusted, so the duration cannot come out
  // negative.
  const auto started = std::chrono::steady_clock::now();
  // The cache holds a mutex and so can be neither copied nor moved; emplace builds it in place.
  // Without --cache the optional stays empty and pack_roots gets a null pointer.
  std::optional<mavoli::packer::CompressionCache> cache;
  if (cache_folder) cache.emplace(*cache_folder);

  mavoli::Expected<mavoli::packer::PackedTable> packed =
      mavoli::packer::pack_roots(roots, cache ? &*cache : nullptr);
  if (!packed) return fail(packed.error());
  mavoli::Expected<bool> written = mavoli::packer::write_table(packed.value(), output);
  if (!written) return fail(written.error());
  // Only after a complete run: a failed one must not throw away files the next run can reuse.
  if (cache) cache->remove_unused();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

  const auto& table = packed.value();
  // The percentage is compressed size over original size: 4000 bytes packed into 1000 print 25.0%.
  // Roots holding only empty files give an original size of 0, and the conditional prints 0.0
  // instead of dividing by it.
  std::printf("mavoli-asset-packer: %zu files, %llu -> %zu bytes (%.1f%%) in %.2f s\n", table.slots.size(),
              static_cast<unsigned long long>(table.original_bytes), table.blob.size(),
              table.original_bytes
                  ? 100.0 * static_cast<double>(table.blob.size()) / static_cast<double>(table.original_bytes)
                  : 0.0,
              seconds);
  return 0;
}
