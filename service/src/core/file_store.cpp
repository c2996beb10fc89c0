/*
 * Stores objects as files under a root folder, named by checked keys. begin_write opens a randomly
 * named temporary file, ObjectWriter fills it, and commit flushes it and renames it onto the
 * target; put runs that whole sequence for bytes in memory, and place does the flush and rename
 * for a file that already exists. prepare has to run before the first write, because begin_write
 * does not create the working folder. Failures come back as Error values, and an uncommitted
 * writer cleans up after itself.
 */
#include "file_store.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "atomic_file.hpp"
#include "random_values.hpp"

namespace mavoli::service {

namespace fs = std::filesystem;

namespace {

// The length of the well-formed UTF-8 sequence of a non-ASCII character at the start of `text` (two to four
// bytes, no overlong forms or surrogates), 0 when there is none.
std::size_t utf8_sequence_length(std::string_view text) {
  // Byte 0 is read unconditionally, so `text` must not be empty.
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const auto lead = byte(0);
  std::size_t length = 0;
  // Bounds for the second byte, narrowed for four lead bytes: after E0 it starts at A0 and after
  // F0 at 90 (no overlong forms), after ED it ends at 9F (no surrogates), after F4 at 8F (nothing
  // past U+10FFFF). ED A0 80 is refused this way.
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  // Must precede the reads below, which would run past the end of a sequence cut short.
  if (text.size() < length) return 0;
  if (byte(1) < low || byte(1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
  }
  return length;
}

}  // namespace

ObjectWriter::ObjectWriter(ObjectWriter&& other) noexcept
    : temporary_(std::move(other.temporary_)),
      target_(std::move(other.target_)),
      fd_(other.fd_),
      size_(other.size_),
      failed_(other.failed_) {
  // The moved-from writer must own nothing, or its destructor would close the descriptor and
  // delete the file this one is still writing. The path is cleared explicitly because a moved-from
  // path has an unspecified value.
  other.fd_ = -1;
  other.temporary_.clear();
}

ObjectWriter::~ObjectWriter() {
  discard();
}

// Resets what it releases, so it can run again: the destructor calls it after a failed commit too,
// and after a successful one it finds nothing left to do.
void ObjectWriter::discard() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
  temporary_.clear();
}

// Loops because ::write may take only part of the data, and retries when a signal interrupts it.
// Any other error sets failed_ for good, so later writes and commit refuse rather than store an
// object with a gap.
bool ObjectWriter::write(const char* data, std::size_t size) {
  if (fd_ < 0 || failed_) return false;
  std::size_t written = 0;
  while (written < size) {
    const ssize_t n = ::write(fd_, data + written, size - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      failed_ = true;
      return false;
    }
    written += static_cast<std::size_t>(n);
  }
  size_ += size;
  return true;
}

Result<std::uint64_t> ObjectWriter::commit() {
  if (fd_ < 0 || failed_) {
    discard();
    return Error{"the object could not be written"};
  }
  if (::fsync(fd_) != 0 || ::close(fd_) != 0) {
    fd_ = -1;
    discard();
    return Error{std::string("cannot flush the object: ") + std::strerror(errno)};
  }
  fd_ = -1;
  std::error_code error;
  // The target's folders are made only now, so an abandoned upload leaves no empty folders behind.
  fs::create_directories(target_.parent_path(), error);
  if (error) {
    discard();
    return Error{"cannot create " + target_.parent_path().string() + ": " + error.message()};
  }
  if (::rename(temporary_.c_str(), target_.c_str()) != 0) {
    // Copied before discard, whose close and unlink calls may change errno.
    const std::string reason = std::strerror(errno);
    discard();
    return Error{"cannot move the object into place: " + reason};
  }
  // The temporary name no longer exists after the rename; clearing it keeps the destructor from
  // trying to unlink it.
  temporary_.clear();
  sync_directory(target_.parent_path());
  return size_;
}

bool FileStore::is_valid_key(std::string_view key) {
  if (key.empty() || key.size() > 512) return false;
  std::size_t start = 0;
  while (true) {
    const auto slash = key.find('/', start);
    const auto segment =
        key.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    // Empty segments cover a leading, trailing or doubled slash. The leading-dot rule refuses
    // "..", and also ".incoming", where unfinished uploads lie.
    if (segment.empty() || segment.size() > 255 || segment.front() == '.') return false;
    for (std::size_t i = 0; i < segment.size();) {
      const auto c = static_cast<unsigned char>(segment[i]);
      if (c >= 0x80) {
        // Steps over the whole character, as its continuation bytes would not pass as leads on
        // their own.
        const auto length = utf8_sequence_length(segment.substr(i));
        if (length == 0) return false;
        i += length;
        continue;
      }
      const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                           c == '.' || c == '_' || c == '-' || c == '(' || c == ')' || c == ',' || c == ';' ||
                           c == '[' || c == ']' || c == '^' || c == '~';
      if (!allowed) return false;
      ++i;
    }
    if (slash == std::string_view::npos) return true;
    start = slash + 1;
  }
}

Status FileStore::prepare() const {
  std::error_code error;
  fs::create_directories(incoming(), error);
  if (error) return Error{"cannot create " + incoming().string() + ": " + error.message()};
  return done();
}

// With an object "a/b" stored, both "a" (a folder) and "a/b/c" (below a file) conflict. The walk
// goes up from the target's parent and stops at the root. The key is not validated here.
bool FileStore::conflicts(std::string_view key) const {
  std::error_code error;
  const auto target = path_of(key);
  if (fs::is_directory(target, error)) return true;
  for (auto parent = target.parent_path(); parent != root_ && parent.has_relative_path();
       parent = parent.parent_path()) {
    if (fs::exists(parent, error) && !fs::is_directory(parent, error)) return true;
  }
  return false;
}

Result<ObjectWriter> FileStore::begin_write(std::string_view key) const {
  if (!is_valid_key(key)) return Error{"invalid object key"};
  // The file lies under the root, like the target, and O_EXCL makes the open fail on a name
  // already in use instead of sharing that file.
  const auto temporary = incoming() / (random_hex(16) + ".part");
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0640);
  if (fd < 0) return Error{"cannot create " + temporary.string() + ": " + std::strerror(errno)};
  return ObjectWriter(temporary, path_of(key), fd);
}

// `file` must be on the same file system as the root, since rename does not cross file systems. On
// failure it is not deleted here; that stays with the caller.
Status FileStore::place(std::string_view key, const fs::path& file) const {
  if (!is_valid_key(key)) return Error{"invalid object key"};
  // On disk before it is named: a crash never leaves an object of the right name and the wrong content.
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Error{"cannot open " + file.string() + ": " + std::strerror(errno)};
  const bool synced = ::fsync(fd) == 0;
  ::close(fd);
  if (!synced) return Error{"cannot flush " + file.string() + ": " + std::strerror(errno)};
  const auto target = path_of(key);
  std::error_code error;
  fs::create_directories(target.parent_path(), error);
  if (error) return Error{"cannot create " + target.parent_path().string() + ": " + error.message()};
  if (::rename(file.c_str(), target.c_str()) != 0) {
    return Error{std::string("cannot move the object into place: ") + std::strerror(errno)};
  }
  sync_directory(target.parent_path());
  return done();
}

Result<std::uint64_t> FileStore::put(std::string_view key, std::string_view bytes) const {
  auto writer = begin_write(key);
  if (!writer) return writer.error();
  // Returning here destroys the writer, which deletes the temporary file.
  if (!writer->write(bytes.data(), bytes.size())) return Error{"cannot write the object"};
  return writer->commit();
}

Status FileStore::remove(std::string_view key) const {
  if (!is_valid_key(key)) return Error{"invalid object key"};
  std::error_code error;
  const auto path = path_of(key);
  // symlink_status does not follow links, so a symbolic link or a folder under this key is left
  // alone and reported as done, like a missing object.
  if (!fs::is_regular_file(fs::symlink_status(path, error))) return done();
  // remove returns false without an error when the file vanished after the check above, which
  // counts as success.
  if (!fs::remove(path, error) && error)
    return Error{"cannot delete " + path.string() + ": " + error.message()};
  return done();
}

// Gives a path, not an open file, so the object may be replaced or removed before the caller opens
// it.
std::optional<fs::path> FileStore::find(std::string_view key) const {
  if (!is_valid_key(key)) return std::nullopt;
  auto path = path_of(key);
  std::error_code error;
  if (!fs::is_regular_file(fs::symlink_status(path, error))) return std::nullopt;
  return path;
}

}  // namespace mavoli::service
