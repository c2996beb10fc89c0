// Gathering the files to pack from one or more root folders.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "expected.h"

namespace mavoli::packer {

struct SourceFile {
  std::string path;  // table path: "/" + path below its root, "/"-separated
  std::filesystem::path origin;
  std::string bytes;
};

// Editor and desktop leftovers that are never part of what we serve.
bool is_ignored_file_name(std::string_view name);

// Every regular file under `roots`, sorted by table path. A path found under two roots is accepted only when
// both files are byte-identical (a later root never silently replaces an earlier one). Fails on a root that
// is not a folder, a file name that cannot be served, an unreadable file or a special file.
Expected<std::vector<SourceFile>> collect_source_files(const std::vector<std::filesystem::path>& roots);

}  // namespace mavoli::packer
