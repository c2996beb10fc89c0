// Files the user chose or dropped, known to the host by path and to the page only by handle.
//
// The page never holds the bytes of a large file: the host runs the file chooser (for its own
// files.choose command and for every <input type="file"> of the page) and sees drops on the web
// view, records each chosen regular file under an unguessable handle for the window that chose
// it, and streams it from disk when the page uploads the handle (http_bridge.h: bodyFile and
// multipart). The page gets per file {handle, name, size, type}; a slice of the bytes on request,
// for previews.
//
// Commands (args -> answer):
//   files.choose   {multiple?: bool, accept?: ["image/*", ".pdf", ...]} -> [file...] ([] when cancelled)
//   files.slice    {handle, offset, length <= 4 MiB} -> base64 of the bytes (fewer at the end)
//   files.release  {handle} -> null
// Events to the choosing window: "files-chosen" {files: [file...]} after an <input type="file">
// choice, "files-dropped" {files: [file...]} after a drop of files on the window.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "command_router.h"

namespace mavoli {

struct ChosenFile {
  std::string handle;
  std::string owner;  // window label
  std::string path;
  std::string name;
  uint64_t size = 0;
  std::string type;  // MIME type guessed from the name; "application/octet-stream" when unknown
};

nlohmann::json describe_chosen_file(const ChosenFile& file);

inline constexpr size_t kMaxFileSlice = 4 * 1024 * 1024;

// Thread-safe: the HTTP bridge's network thread looks handles up.
class FileHandles {
 public:
  // Records the regular files among `paths` for `owner` (folders, missing and unreadable files are
  // skipped) and gives their descriptions.
  std::vector<ChosenFile> add(const std::string& owner, const std::vector<std::string>& paths);
  // The file behind `handle`, only for the window that chose it.
  std::optional<ChosenFile> find(std::string_view owner, std::string_view handle) const;
  void release(std::string_view owner, std::string_view handle);
  void release_window(std::string_view owner);

  void slice(const std::string& owner, const nlohmann::json& args, CommandReplyPtr reply) const;

 private:
  mutable std::mutex mutex_;
  std::map<std::string, ChosenFile, std::less<>> files_;
};

}  // namespace mavoli
