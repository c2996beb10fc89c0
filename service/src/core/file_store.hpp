#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "result.hpp"

namespace mavoli::service {

class FileStore;

// Receives one object's bytes into a temporary file; commit() moves it into place in one rename. Dropped
// without commit (a failed or cut-off upload), it deletes the temporary file and the previous object stays.
class ObjectWriter {
 public:
  ObjectWriter(ObjectWriter&&) noexcept;
  ObjectWriter& operator=(ObjectWriter&&) = delete;
  ~ObjectWriter();

  bool write(const char* data, std::size_t size);
  // The object's size once it is in place.
  Result<std::uint64_t> commit();

 private:
  friend class FileStore;
  ObjectWriter(std::filesystem::path temporary, std::filesystem::path target, int fd)
      : temporary_(std::move(temporary)), target_(std::move(target)), fd_(fd) {}
  void discard();

  std::filesystem::path temporary_;
  std::filesystem::path target_;
  int fd_;
  std::uint64_t size_ = 0;
  bool failed_ = false;
};

// The object-storage area: files under one root, addressed by keys such as "organisations/<id>/logo.png".
// A key is 1 to 512 bytes of '/'-separated segments, each of ASCII letters, digits and . _ - ( ) , ; [ ] ^ ~
// (what cleaned file names keep) and well-formed UTF-8 beyond ASCII, not beginning with '.'; so no key can
// climb out of the root ("..") or reach the store's own hidden working files, and none holds a space, a
// control character, a quote or a backslash.
class FileStore {
 public:
  explicit FileStore(std::filesystem::path root) : root_(std::move(root)) {}

  static bool is_valid_key(std::string_view key);

  // Creates the root and its working folder.
  Status prepare() const;

  // True when storing `key` would have to replace a folder, or put a file below an existing file.
  bool conflicts(std::string_view key) const;

  Result<ObjectWriter> begin_write(std::string_view key) const;
  // Moves a file received into upload_folder() into place as the object `key` (replacing one of that key).
  Status place(std::string_view key, const std::filesystem::path& file) const;
  // Where uploads are received before they are placed: inside the root, so placing one is a rename.
  std::filesystem::path upload_folder() const { return incoming(); }
  Result<std::uint64_t> put(std::string_view key, std::string_view bytes) const;

  // The stored file for a valid key, nullopt when there is none.
  std::optional<std::filesystem::path> find(std::string_view key) const;

  // Deletes the object; removing one that is not there is not a failure.
  Status remove(std::string_view key) const;

  const std::filesystem::path& root() const { return root_; }

 private:
  std::filesystem::path incoming() const { return root_ / ".incoming"; }
  std::filesystem::path path_of(std::string_view key) const { return root_ / std::string(key); }

  std::filesystem::path root_;
};

}  // namespace mavoli::service
