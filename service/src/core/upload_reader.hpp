#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "router.hpp"

namespace mavoli::service {

// An upload received into a file of its own: the body is written as it arrives, never held in memory, and
// the file is deleted when this object goes unless the caller took it (moved it into place).
class ReceivedUpload {
 public:
  ReceivedUpload(std::filesystem::path path, std::uint64_t size) : path_(std::move(path)), size_(size) {}
  ReceivedUpload(ReceivedUpload&& other) noexcept;
  ReceivedUpload& operator=(ReceivedUpload&&) = delete;
  ~ReceivedUpload();

  const std::filesystem::path& path() const { return path_; }
  std::uint64_t size() const { return size_; }
  // The file is now the caller's (renamed elsewhere): it is not deleted.
  void release() { path_.clear(); }

 private:
  std::filesystem::path path_;
  std::uint64_t size_;
};

// Reads a streamed body into a new file in `folder` (created with mode 0600, with a random name). Refuses
// with HttpError 400 "Upload is too large" as soon as more than `limit` bytes arrive (the rest is not read,
// the connection is closed after the answer), 400 "Upload was incomplete" when the client stops early, and
// throws std::runtime_error when the disk refuses; in every failure the partial file is gone.
ReceivedUpload receive_upload(Exchange& exchange, const BodyStream& body, const std::filesystem::path& folder,
                              std::uint64_t limit);

}  // namespace mavoli::service
