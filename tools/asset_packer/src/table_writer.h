// Writing a packed table as a C++ source file plus the binary blob it embeds.
#pragma once

#include <filesystem>
#include <string>

#include "expected.h"
#include "packed_table.h"

namespace mavoli::packer {

struct TableOutput {
  std::filesystem::path source;  // generated C++ source
  std::filesystem::path blob;    // compressed bytes, pulled into the object file with .incbin
  std::string function_name;     // defines `const mavoli::assets::Table& mavoli::assets::<name>() noexcept`
};

// The generated source text. It names the blob by absolute path and carries the blob's digest as a constant,
// so any change of the blob changes the source and the object is rebuilt, by make and by compiler caches.
Expected<std::string> render_table_source(const PackedTable& packed, const TableOutput& output);

// Writes both files, each through a temporary file and a rename, so an interrupted run never leaves a
// half-written output that looks up to date.
Expected<bool> write_table(const PackedTable& packed, const TableOutput& output);

}  // namespace mavoli::packer
