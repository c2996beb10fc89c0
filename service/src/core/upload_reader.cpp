/*
 * Streams a request body to disk and ties the resulting file's lifetime to an object.
 * receive_upload makes an UploadFile, feeds it each chunk through write(), and finish() turns it
 * into a ReceivedUpload. In both types a non-empty path_ is the duty to delete the file, so
 * ownership passes on by clearing the path on the giving side.
 */
#include "upload_reader.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "random_values.hpp"

namespace mavoli::service {

ReceivedUpload::ReceivedUpload(ReceivedUpload&& other) noexcept
    : path_(std::move(other.path_)), size_(other.size_) {
  // A moved-from path need not be empty; left set, the old object's destructor could delete the
  // file the new one owns.
  other.path_.clear();
}

ReceivedUpload::~ReceivedUpload() {
  if (path_.empty()) return;
  std::error_code ignored;
  std::filesystem::remove(path_, ignored);
}

UploadFile::UploadFile(const std::filesystem::path& folder) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) throw std::runtime_error("cannot create " + folder.string() + ": " + error.message());
  auto path = folder / (random_hex(16) + ".upload");
  fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd_ < 0) throw std::runtime_error("cannot create " + path.string() + ": " + std::strerror(errno));
  path_ = std::move(path);
}

UploadFile::UploadFile(UploadFile&& other) noexcept
    : path_(std::move(other.path_)), fd_(other.fd_), size_(other.size_) {
  other.path_.clear();
  other.fd_ = -1;
}

UploadFile::~UploadFile() {
  if (fd_ >= 0) ::close(fd_);
  if (path_.empty()) return;
  std::error_code ignored;
  std::filesystem::remove(path_, ignored);
}

bool UploadFile::write(const char* data, std::size_t size) {
  if (fd_ < 0) return false;
  while (size > 0) {
    const auto written = ::write(fd_, data, size);
    // An interrupted call wrote nothing, so the same range is tried again; a short write moves on
    // by what was taken.
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    data += written;
    size -= static_cast<std::size_t>(written);
    size_ += static_cast<std::uint64_t>(written);
  }
  return true;
}

ReceivedUpload UploadFile::finish() {
  // fd_ is dropped even when close fails, so the destructor cannot close it twice; path_ stays
  // set, so it still deletes the file.
  const bool closed = fd_ >= 0 && ::close(fd_) == 0;
  fd_ = -1;
  if (!closed) throw std::runtime_error("cannot write " + path_.string());
  ReceivedUpload upload(path_, size_);
  path_.clear();
  return upload;
}

ReceivedUpload receive_upload(const BodyStream& body, const std::filesystem::path& folder,
                              std::uint64_t limit, const HttpError& too_large) {
  UploadFile file(folder);  // any failure below deletes it
  std::uint64_t received = 0;
  bool over_limit = false;
  bool write_failed = false;
  const bool complete = body([&](const char* data, std::size_t size) {
    // Counted before writing: with a limit of 10, chunks of 6 and 4 pass, and one more byte stops
    // the body unwritten.
    received += size;
    if (received > limit) {
      over_limit = true;
      return false;
    }
    write_failed = !file.write(data, size);
    return !write_failed;
  });
  if (over_limit) throw too_large;
  if (write_failed) throw std::runtime_error("cannot write an upload into " + folder.string());
  if (!complete) throw HttpError(400, "Upload was incomplete");
  return file.finish();
}

ReceivedUpload receive_upload(const BodyStream& body, const std::filesystem::path& folder,
                              std::uint64_t limit) {
  return receive_upload(body, folder, limit,
                        HttpError(400, "Upload is too large",
                                  "The limit is " + std::to_string(limit / (1024 * 1024)) + " MiB"));
}

}  // namespace mavoli::service
