#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string_view>

#include "result.hpp"

namespace mavoli::service {

// Replaces `path` with `bytes` so that a reader (or a crash) sees either the old file or the whole new one:
// write a temporary file beside it with `mode`, fsync it, rename it over the old one, fsync the folder.
Status write_file_atomically(const std::filesystem::path& path, std::string_view bytes, mode_t mode);

// Makes a rename inside `directory` durable.
void sync_directory(const std::filesystem::path& directory);

}  // namespace mavoli::service
