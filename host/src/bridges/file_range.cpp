/*
 * Streams one checked byte range of a file through GIO. open_file_range opens the file, fits the
 * range to its current size and hands the descriptor to a new stream object, which then owns it.
 * Reads move `position` towards `end`, and reaching it is the normal end of the stream. Closing
 * and finalizing both release the descriptor and set it to -1, so it is closed once.
 */
#include "file_range.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

// A GInputStream over a file range read with pread: no shared file position, so reads from
// GIO's worker threads need no lock, and closing the stream closes the file.
struct MavoliFileRangeStream {
  // Must stay the first member: GObject treats a pointer to this struct as a pointer to its
  // parent.
  GInputStream parent_instance;
  int fd;
  // Next byte to read, as an offset in the file. It stays at or below `end`, the offset just past
  // the range, so `end - position` cannot wrap.
  guint64 position;
  guint64 end;
};

struct MavoliFileRangeStreamClass {
  GInputStreamClass parent_class;
};

G_DEFINE_TYPE(MavoliFileRangeStream, mavoli_file_range_stream, G_TYPE_INPUT_STREAM)

namespace {

MavoliFileRangeStream* as_range(gpointer object) {
  return G_TYPE_CHECK_INSTANCE_CAST(object, mavoli_file_range_stream_get_type(), MavoliFileRangeStream);
}

gssize range_read(GInputStream* stream, void* buffer, gsize count, GCancellable* cancellable, GError** error) {
  MavoliFileRangeStream* self = as_range(stream);
  if (g_cancellable_set_error_if_cancelled(cancellable, error)) return -1;
  guint64 left = self->end - self->position;
  if (left == 0 || count == 0) return 0;
  size_t wanted = static_cast<size_t>(std::min<guint64>(count, left));
  for (;;) {
    ssize_t n = pread(self->fd, buffer, wanted, static_cast<off_t>(self->position));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // Saved at once, because the calls that build the message may change errno.
      int code = errno;
      g_set_error(error, G_IO_ERROR, g_io_error_from_errno(code), "reading the file failed: %s", g_strerror(code));
      return -1;
    }
    // Bytes of the range are still due here, so end of file is an error. Returning 0 would look
    // like a normal end and leave the body shorter than its announced length.
    if (n == 0) {
      g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_FAILED, "the file became shorter while it was sent");
      return -1;
    }
    self->position += static_cast<guint64>(n);
    return n;
  }
}

gboolean range_close(GInputStream* stream, GCancellable*, GError**) {
  MavoliFileRangeStream* self = as_range(stream);
  if (self->fd >= 0) close(self->fd);
  self->fd = -1;
  return TRUE;
}

void range_finalize(GObject* object) {
  MavoliFileRangeStream* self = as_range(object);
  if (self->fd >= 0) close(self->fd);
  self->fd = -1;
  // Must come last, since the parent's finalize ends the object's life.
  G_OBJECT_CLASS(mavoli_file_range_stream_parent_class)->finalize(object);
}

}  // namespace

static void mavoli_file_range_stream_class_init(MavoliFileRangeStreamClass* klass) {
  G_OBJECT_CLASS(klass)->finalize = range_finalize;
  G_INPUT_STREAM_CLASS(klass)->read_fn = range_read;
  G_INPUT_STREAM_CLASS(klass)->close_fn = range_close;
}

static void mavoli_file_range_stream_init(MavoliFileRangeStream* self) {
  // 0 is a valid descriptor, so the zeroed memory of a new object would not do as "no file".
  self->fd = -1;
  self->position = 0;
  self->end = 0;
}

namespace mavoli {

Expected<FileRange> resolve_file_range(const FileRange& wanted, uint64_t size) {
  if (wanted.offset > size) return Failure{"the byte range starts past the end of the file"};
  // Without a length the range runs to the end: size 100 and offset 90 give 10. An offset of 100
  // is allowed and gives an empty range.
  uint64_t length = wanted.length.value_or(size - wanted.offset);
  // Compares against the remaining bytes because offset + length could overflow. With size 100 and
  // offset 90, a length of 20 exceeds 10 and is refused.
  if (length > size - wanted.offset) return Failure{"the byte range runs past the end of the file"};
  return FileRange{wanted.offset, length};
}

Expected<FileRangeBody> open_file_range(const std::string& path, const FileRange& range) {
  UniqueFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
  struct stat info {};
  // fstat asks about the opened descriptor, not the path, so size and type belong to the very file
  // that will be read.
  if (!fd.valid() || fstat(fd.get(), &info) != 0) return Failure{std::string("cannot read the file: ") + g_strerror(errno)};
  if (!S_ISREG(info.st_mode)) return Failure{"not a regular file"};
  auto resolved = resolve_file_range(range, static_cast<uint64_t>(info.st_size));
  if (!resolved) return Failure{resolved.error()};
  auto* stream = static_cast<MavoliFileRangeStream*>(g_object_new(mavoli_file_range_stream_get_type(), nullptr));
  // From here the stream closes the file; on the earlier returns UniqueFd does.
  stream->fd = fd.release();
  stream->position = resolved->offset;
  // resolve_file_range fills in the length on success, so it can be dereferenced here and below.
  stream->end = resolved->offset + *resolved->length;
  return FileRangeBody{adopt(G_INPUT_STREAM(stream)), *resolved->length};
}

}  // namespace mavoli
