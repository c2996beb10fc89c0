// A byte range of a file on disk as a request body: one part of a multipart upload is read
// straight from the file the user chose, as libsoup sends it, never held in memory whole.
#pragma once

#include <gio/gio.h>

#include <cstdint>
#include <optional>
#include <string>

#include "expected.h"
#include "glib_handles.h"

namespace mavoli {

// The bytes offset .. offset + length of a file; length absent: to the end of the file.
struct FileRange {
  uint64_t offset = 0;
  std::optional<uint64_t> length;
};

// Where the range lies in a file of `size` bytes: {offset, length}, or why it does not fit.
Expected<FileRange> resolve_file_range(const FileRange& wanted, uint64_t size);

struct FileRangeBody {
  GObjectPtr<GInputStream> stream;
  uint64_t length = 0;
};

// Opens `path` and gives a stream of exactly the range's bytes. The range is checked against the
// file's size now (a file that shrank since it was chosen is refused); a file that shrinks while
// it is read fails the read instead of ending the body early.
Expected<FileRangeBody> open_file_range(const std::string& path, const FileRange& range);

}  // namespace mavoli
