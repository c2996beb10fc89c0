/*
 * Joins a Unix pipe with a small shared record of how its writer ended. create() makes both ends
 * and gives the reader its own reference to the record; finish() fills the record and then closes
 * the writing end. The reader consults the record when the pipe reports its end, so the record has
 * to be filled before the close.
 */
#include "body_pipe.h"

#include <fcntl.h>
#include <gio/gunixinputstream.h>
#include <gio/gunixoutputstream.h>
#include <unistd.h>

#include <mutex>

namespace mavoli {

struct BodyPipe::Verdict {
  std::mutex mutex;
  bool finished = false;
  std::string error;
};

namespace {

constexpr int kPipeBytes = 1024 * 1024;

// The reading end: a GInputStream over the pipe that turns an end without a clean verdict into an
// error. Not pollable, so GIO runs its asynchronous reads on a worker thread, where the blocking
// read of the pipe is harmless.
struct CheckedReader {
  // Must stay the first member: GObject uses a pointer to the instance as a pointer to its parent.
  GInputStream parent;
  GInputStream* pipe;
  // Held through a pointer because GObject allocates the instance as raw memory and runs no C++
  // constructor or destructor on it; finalize deletes it.
  std::shared_ptr<BodyPipe::Verdict>* verdict;
};
struct CheckedReaderClass {
  GInputStreamClass parent_class;
};

G_DEFINE_TYPE(CheckedReader, checked_reader, G_TYPE_INPUT_STREAM)

gssize checked_reader_read(GInputStream* stream, void* buffer, gsize count, GCancellable* cancellable,
                           GError** error) {
  auto* self = reinterpret_cast<CheckedReader*>(stream);
  gssize read = g_input_stream_read(self->pipe, buffer, count, cancellable, error);
  // Data and read errors pass straight through; 0, the end of the pipe, still needs the verdict.
  if (read != 0) return read;
  auto& verdict = **self->verdict;
  std::lock_guard lock(verdict.mutex);
  if (!verdict.finished) {
    g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_BROKEN_PIPE, "the body was cut off");
    return -1;
  }
  if (!verdict.error.empty()) {
    g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_FAILED, verdict.error.c_str());
    return -1;
  }
  return 0;
}

gboolean checked_reader_close(GInputStream* stream, GCancellable* cancellable, GError** error) {
  return g_input_stream_close(reinterpret_cast<CheckedReader*>(stream)->pipe, cancellable, error);
}

void checked_reader_finalize(GObject* object) {
  auto* self = reinterpret_cast<CheckedReader*>(object);
  g_clear_object(&self->pipe);
  delete self->verdict;
  G_OBJECT_CLASS(checked_reader_parent_class)->finalize(object);
}

void checked_reader_class_init(CheckedReaderClass* klass) {
  G_OBJECT_CLASS(klass)->finalize = checked_reader_finalize;
  klass->parent_class.read_fn = checked_reader_read;
  klass->parent_class.close_fn = checked_reader_close;
}

void checked_reader_init(CheckedReader* self) {
  self->pipe = nullptr;
  self->verdict = nullptr;
}

}  // namespace

Expected<BodyPipe> BodyPipe::create() {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return Failure{std::string("cannot make a body pipe: ") + g_strerror(errno)};
  fcntl(fds[1], F_SETPIPE_SZ, kPipeBytes);  // best effort: the default size works, only slower
  BodyPipe pipe;
  pipe.verdict_ = std::make_shared<Verdict>();
  auto* reader = static_cast<CheckedReader*>(g_object_new(checked_reader_get_type(), nullptr));
  // TRUE hands the descriptor to the stream, which then closes it; the same holds for the writing
  // end.
  reader->pipe = g_unix_input_stream_new(fds[0], TRUE);
  reader->verdict = new std::shared_ptr<Verdict>(pipe.verdict_);
  pipe.reader_ = adopt(G_INPUT_STREAM(reader));
  pipe.writer_ = adopt(g_unix_output_stream_new(fds[1], TRUE));
  return pipe;
}

void BodyPipe::finish(const std::string& error) {
  {
    std::lock_guard lock(verdict_->mutex);
    // The first verdict stands: a second call neither changes it nor closes again.
    if (verdict_->finished) return;
    verdict_->finished = true;
    verdict_->error = error;
  }
  // Closing is what lets a blocked reader see the end, so it comes after the verdict is stored.
  g_output_stream_close(writer_.get(), nullptr, nullptr);
}

}  // namespace mavoli
