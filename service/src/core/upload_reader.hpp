#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "http_error.hpp"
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

// A new file in `folder` (mode 0600, a random name) being written; deleted when dropped before finish().
class UploadFile {
 public:
  // std::runtime_error when the folder or the file cannot be made.
  explicit UploadFile(const std::filesystem::path& folder);
  UploadFile(UploadFile&& other) noexcept;
  UploadFile& operator=(UploadFile&&) = delete;
  ~UploadFile();

  // False when the disk refuses.
  bool write(const char* data, std::size_t size);
  std::uint64_t size() const { return size_; }
  // Closes the file and hands it over; std::runtime_error when it cannot be closed cleanly.
  ReceivedUpload finish();

 private:
  std::filesystem::path path_;
  int fd_ = -1;
  std::uint64_t size_ = 0;
};

// Reads a streamed body into a new file in `folder`. Refuses with `too_large` as soon as more than `limit`
// bytes arrive (the rest is not read, the connection is closed after the answer), with HttpError 400 "Upload
// was incomplete" when the client stops early, and throws std::runtime_error when the disk refuses; in every
// failure the partial file is gone.
ReceivedUpload receive_upload(const BodyStream& body, const std::filesystem::path& folder,
                              std::uint64_t limit, const HttpError& too_large);
// The same, refusing an oversized body with HttpError 400 "Upload is too large".
ReceivedUpload receive_upload(const BodyStream& body, const std::filesystem::path& folder,
                              std::uint64_t limit);

}  // namespace mavoli::service
