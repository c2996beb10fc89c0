/*
 * Keeps the table that maps unguessable handles to files on disk, each tied to the window it was
 * recorded for. add checks the paths and fills the table, find hands out copies, and slice uses
 * find to read a small part of a file. The mutex guards only the table: file system calls run
 * outside it, so a slow disk does not hold up other threads.
 */
#include "file_handles.h"

#include <fcntl.h>
#include <gio/gio.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include "glib_handles.h"

namespace mavoli {
namespace {

// 24 random bytes give 48 hex digits, and the buffer has one more byte for the terminator. With
// "file-" a handle is 53 characters long. libsodium must be initialised first, which add does.
std::string new_handle() {
  unsigned char bytes[24];
  randombytes_buf(bytes, sizeof bytes);
  char hex[sizeof bytes * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, bytes, sizeof bytes);
  return std::string("file-") + hex;
}

std::string mime_type_of(const std::string& name) {
  gboolean uncertain = FALSE;
  // Only the name is examined, as no content is passed, so a guess GLib calls uncertain falls back
  // to the generic type.
  g_autofree char* content_type = g_content_type_guess(name.c_str(), nullptr, 0, &uncertain);
  g_autofree char* mime = content_type ? g_content_type_get_mime_type(content_type) : nullptr;
  if (!mime || uncertain) return "application/octet-stream";
  return mime;
}

}  // namespace

// Leaves out path and owner, so the page does not learn where the file lies.
nlohmann::json describe_chosen_file(const ChosenFile& file) {
  return {{"handle", file.handle}, {"name", file.name}, {"size", file.size}, {"type", file.type}};
}

std::vector<ChosenFile> FileHandles::add(const std::string& owner, const std::vector<std::string>& paths) {
  // Repeated calls are fine: libsodium returns 1 when it is already initialised, and only a
  // negative result is a failure.
  if (sodium_init() < 0) return {};
  std::vector<ChosenFile> added;
  for (const std::string& path : paths) {
    struct stat info {};
    // stat follows symbolic links, so a link to a regular file is accepted.
    if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || access(path.c_str(), R_OK) != 0) continue;
    ChosenFile file;
    file.handle = new_handle();
    file.owner = owner;
    file.path = path;
    g_autofree char* base = g_path_get_basename(path.c_str());
    // File names may hold any bytes; this gives valid UTF-8 for the JSON sent to the page, while
    // `path` keeps the original bytes for opening.
    g_autofree char* display = g_filename_display_name(base);
    file.name = display;
    file.size = static_cast<uint64_t>(info.st_size);
    file.type = mime_type_of(file.name);
    added.push_back(file);
  }
  std::lock_guard lock(mutex_);
  for (const auto& file : added) files_[file.handle] = file;
  return added;
}

std::optional<ChosenFile> FileHandles::find(std::string_view owner, std::string_view handle) const {
  std::lock_guard lock(mutex_);
  auto it = files_.find(handle);
  // Another window's handle gets the same answer as an unknown one. The copy returned below stays
  // usable after the entry is released.
  if (it == files_.end() || it->second.owner != owner) return std::nullopt;
  return it->second;
}

void FileHandles::release(std::string_view owner, std::string_view handle) {
  std::lock_guard lock(mutex_);
  auto it = files_.find(handle);
  if (it != files_.end() && it->second.owner == owner) files_.erase(it);
}

void FileHandles::release_window(std::string_view owner) {
  std::lock_guard lock(mutex_);
  std::erase_if(files_, [&](const auto& entry) { return entry.second.owner == owner; });
}

void FileHandles::slice(const std::string& owner, const nlohmann::json& args, CommandReplyPtr reply) const {
  auto number = [&](const char* key) -> std::optional<uint64_t> {
    // Reading as signed also refuses numbers above 2^63 - 1, which come out negative.
    if (!args.is_object() || !args.contains(key) || !args[key].is_number_integer() || args[key].get<int64_t>() < 0)
      return std::nullopt;
    return args[key].get<uint64_t>();
  };
  auto offset = number("offset");
  auto length = number("length");
  if (!args.is_object() || !args.contains("handle") || !args["handle"].is_string() || !offset || !length ||
      *length > kMaxFileSlice) {
    return reply->reject("files.slice expects {handle, offset, length} with length up to " +
                         std::to_string(kMaxFileSlice));
  }
  auto file = find(owner, args["handle"].get<std::string>());
  if (!file) return reply->reject("unknown file handle");
  UniqueFd fd(open(file->path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) return reply->reject("cannot read " + file->name + ": " + g_strerror(errno));
  // The length check above caps this allocation at 4 MiB.
  std::string bytes(*length, '\0');
  size_t filled = 0;
  // pread may return fewer bytes than asked, so it repeats until the buffer is full or the file
  // ends. For a 10-byte file with offset 8 and length 5, the first read gives 2 bytes, the next
  // gives 0, and 2 bytes are encoded.
  while (filled < bytes.size()) {
    ssize_t n = pread(fd.get(), bytes.data() + filled, bytes.size() - filled, static_cast<off_t>(*offset + filled));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return reply->reject("cannot read " + file->name + ": " + g_strerror(errno));
    if (n == 0) break;
    filled += static_cast<size_t>(n);
  }
  g_autofree char* text = g_base64_encode(reinterpret_cast<const guchar*>(bytes.data()), filled);
  reply->resolve(nlohmann::json(text));
}

}  // namespace mavoli
