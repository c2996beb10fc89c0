#include "upload_reader.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "http_error.hpp"
#include "random_values.hpp"

namespace mavoli::service {

ReceivedUpload::ReceivedUpload(ReceivedUpload&& other) noexcept
    : path_(std::move(other.path_)), size_(other.size_) {
  other.path_.clear();
}

ReceivedUpload::~ReceivedUpload() {
  if (path_.empty()) return;
  std::error_code ignored;
  std::filesystem::remove(path_, ignored);
}

ReceivedUpload receive_upload(Exchange& exchange, const BodyStream& body, const std::filesystem::path& folder,
                              std::uint64_t limit) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) throw std::runtime_error("cannot create " + folder.string() + ": " + error.message());
  const auto path = folder / (random_hex(16) + ".upload");
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) throw std::runtime_error("cannot create " + path.string() + ": " + std::strerror(errno));
  ReceivedUpload upload(path, 0);  // owns the file from here: any failure below deletes it

  std::uint64_t received = 0;
  bool too_large = false;
  bool write_failed = false;
  const bool complete = body([&](const char* data, std::size_t size) {
    received += size;
    if (received > limit) {
      too_large = true;
      return false;
    }
    while (size > 0) {
      const auto written = ::write(fd, data, size);
      if (written < 0 && errno == EINTR) continue;
      if (written <= 0) {
        write_failed = true;
        return false;
      }
      data += written;
      size -= static_cast<std::size_t>(written);
    }
    return true;
  });
  const bool closed = ::close(fd) == 0;
  if (too_large) {
    exchange.response.set_header("Connection", "close");
    throw HttpError(400, "Upload is too large",
                    "The limit is " + std::to_string(limit / (1024 * 1024)) + " MiB");
  }
  if (write_failed || !closed) throw std::runtime_error("cannot write " + path.string());
  if (!complete) {
    exchange.response.set_header("Connection", "close");
    throw HttpError(400, "Upload was incomplete");
  }
  const auto kept = upload.path();
  upload.release();
  return ReceivedUpload(kept, received);
}

}  // namespace mavoli::service
