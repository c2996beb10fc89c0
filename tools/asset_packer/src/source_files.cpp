/*
 * Walks the root folders and loads each file that is to be packed into memory. Every entry passes
 * the same gates in turn: folder, ignored name, regular file, servable path, size, and clash with
 * an earlier root. Survivors go into a map keyed by table path, which both detects clashes and
 * fixes the output order. The first refusal abandons the whole collection.
 */
#include "source_files.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <system_error>

#include "mavoli/asset_table_format.h"

namespace mavoli::packer {
namespace {

namespace fs = std::filesystem;

bool ends_with(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

Expected<std::string> read_file(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return Failure{"cannot open " + file.string()};
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Reaching the end of the file is the normal way out and does not set bad(); an empty file
  // yields an empty string, not a failure.
  if (in.bad()) return Failure{"cannot read " + file.string()};
  return bytes;
}

}  // namespace

// Expects the bare name, not a path. Vim swap files need the leading dot: ".a.txt.swp" is ignored,
// "a.swp" is packed.
bool is_ignored_file_name(std::string_view name) {
  if (name == ".DS_Store" || name == "Thumbs.db" || name == "desktop.ini") return true;
  if (ends_with(name, "~")) return true;    // backup copies
  if (name.starts_with(".#")) return true;  // Emacs lock files
  if (name.starts_with(".") &&
      (ends_with(name, ".swp") || ends_with(name, ".swo") || ends_with(name, ".swx")))
    return true;  // Vim swap files
  return false;
}

Expected<std::vector<SourceFile>> collect_source_files(const std::vector<fs::path>& roots) {
  std::map<std::string, SourceFile> by_path;  // ordered: the output is sorted by path

  for (const fs::path& root : roots) {
    std::error_code ec;
    // Also catches a root that does not exist or cannot be examined, as is_directory then returns
    // false.
    if (!fs::is_directory(root, ec)) return Failure{"asset root " + root.string() + " is not a folder"};

    // Directory symlinks are not followed, so a link loop cannot make the walk run forever.
    fs::recursive_directory_iterator it(root, fs::directory_options::none, ec), end;
    if (ec) return Failure{"cannot list " + root.string() + ": " + ec.message()};
    for (; it != end; it.increment(ec)) {
      if (ec) return Failure{"cannot list " + root.string() + ": " + ec.message()};
      const fs::directory_entry& entry = *it;
      const fs::path file = entry.path();

      // is_directory looks through links, so a linked folder gets here as well. The walk would not
      // enter it, and its files would be missing without notice, hence the refusal.
      if (entry.is_directory(ec)) {
        if (entry.is_symlink(ec))
          return Failure{file.string() + " is a link to a folder; links to folders are not followed"};
        continue;
      }
      // Must precede the regular-file test: an Emacs lock file is usually a dangling link and
      // would otherwise stop the run.
      if (is_ignored_file_name(file.filename().string())) continue;
      if (!entry.is_regular_file(ec)) {
        return Failure{file.string() + " is not a regular file (broken link or special file); remove it"};
      }

      // For root "dist", the file "dist/_app/x.js" becomes "/_app/x.js"; generic_string gives
      // forward slashes on every platform.
      std::string table_path = "/" + file.lexically_relative(root).generic_string();
      if (!mavoli::assets::is_canonical_path(table_path)) {
        return Failure{file.string() +
                       ": the name cannot be served (control character or backslash); rename it"};
      }

      Expected<std::string> bytes = read_file(file);
      if (!bytes) return Failure{bytes.error()};
      // PackedEntry stores sizes in 32 bits, so a larger file would be cut off there.
      if (bytes.value().size() > std::numeric_limits<std::uint32_t>::max()) {
        return Failure{file.string() + " is larger than 4 GiB"};
      }

      auto existing = by_path.find(table_path);
      if (existing != by_path.end()) {
        // Identical copies collapse into one, and the entry from the earlier root keeps its
        // origin.
        if (existing->second.bytes == bytes.value()) continue;
        return Failure{"path " + table_path + " exists in both " + existing->second.origin.string() +
                       " and " + file.string() + " with different contents"};
      }
      by_path.emplace(table_path, SourceFile{table_path, file, std::move(bytes.value())});
    }
  }

  std::vector<SourceFile> files;
  files.reserve(by_path.size());
  // Folder listings come in no fixed order; the map's does not vary. It compares bytes, so "/a-b"
  // comes before "/a/b".
  for (auto& [path, file] : by_path) files.push_back(std::move(file));
  return files;
}

}  // namespace mavoli::packer
