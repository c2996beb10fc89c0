// path.*: folder look-ups and lexical path helpers for the interface. Nothing here touches the file
// system beyond asking where the standard folders are: joining or normalising a path never reads
// it, so a page cannot learn anything about the disk through these commands.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "command_router.h"
#include "expected.h"
#include "host_paths.h"

namespace mavoli {

// The absolute path of a standard folder by name ("download", "home", "appConfig", "appCache", ...),
// with `relative` appended when it is not empty. Unknown names and folders this desktop does not
// have are errors.
Expected<std::string> resolve_standard_directory(std::string_view name, const HostPaths& paths,
                                                 std::string_view relative = {});

// Lexical helpers with POSIX rules ("." and ".." folded, repeated and trailing separators dropped).
std::string normalize_path(std::string_view path);
std::string join_paths(const std::vector<std::string>& parts);
std::string resolve_paths(const std::vector<std::string>& parts, std::string_view working_dir);
std::string directory_name(std::string_view path);
std::string extension_name(std::string_view path);  // without the dot; "" when there is none
std::string base_name(std::string_view path, std::string_view strip_extension = {});

void register_path_commands(CommandRouter& router, const HostPaths& paths);

}  // namespace mavoli
