/*
 * Replaces a file by building the new content in a hidden sibling and renaming that into place.
 * The order is what makes this hold: set the mode, write the bytes, fsync, close, rename, then
 * sync the folder. Once the temporary file exists, a failure up to and including the rename
 * unlinks it and returns an Error.
 */
#include "atomic_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "random_values.hpp"

namespace mavoli::service {

void sync_directory(const std::filesystem::path& directory) {
  const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

Status write_file_atomically(const std::filesystem::path& path, std::string_view bytes, mode_t mode) {
  // It sits in the target's own folder because rename() cannot move a file across file systems.
  const auto temporary = path.parent_path() / ("." + path.filename().string() + ".tmp-" + random_hex(6));
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  if (fd < 0) return Error{"cannot create " + temporary.string() + ": " + std::strerror(errno)};
  const auto fail = [&](const std::string& what) -> Status {
    // Copied first, since close() and unlink() may overwrite errno.
    const std::string reason = std::strerror(errno);
    ::close(fd);
    ::unlink(temporary.c_str());
    return Error{what + " " + path.string() + ": " + reason};
  };
  // The mode given to open() is filtered by the umask; set it exactly so a key file is never wider than
  // asked.
  if (::fchmod(fd, mode) != 0) return fail("cannot set the mode of");
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail("cannot write");
    }
    // write() may take fewer bytes than asked, so the next round continues after those already
    // accepted.
    written += static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0) return fail("cannot flush");
  if (::close(fd) != 0) {
    ::unlink(temporary.c_str());
    return Error{"cannot close " + temporary.string()};
  }
  if (::rename(temporary.c_str(), path.c_str()) != 0) {
    const std::string reason = std::strerror(errno);
    ::unlink(temporary.c_str());
    return Error{"cannot replace " + path.string() + ": " + reason};
  }
  sync_directory(path.parent_path());
  return done();
}

}  // namespace mavoli::service
