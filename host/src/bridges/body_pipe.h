// A one-way byte pipe from the HTTP bridge's network thread to a reader on another thread (WebKit
// reading a scheme response on the main thread), with the writer's verdict carried to the reader.
//
// A plain pipe ends the same way whether the body arrived whole or the connection broke half-way,
// so the reader would take a cut body for a complete one. Here the writer states how the body
// ended before it closes its end, and the reader's stream answers the end of the pipe with that
// verdict: a clean end, or the writer's error.
#pragma once

#include <gio/gio.h>

#include <memory>
#include <string>

#include "expected.h"
#include "glib_handles.h"

namespace mavoli {

class BodyPipe {
 public:
  struct Verdict;  // how the writer ended; shared with the reading end

  // Both ends, close-on-exec. The pipe buffer is enlarged where the system allows, so the writer
  // hands over more per wake-up.
  static Expected<BodyPipe> create();

  // The reading end, for any thread; a read past the written bytes fails with the writer's error.
  GObjectPtr<GInputStream> take_reader() { return std::move(reader_); }
  // The writing end, for the writer's thread. Close it only through finish().
  GOutputStream* writer() const { return writer_.get(); }

  // Records how the body ended (empty `error`: complete) and closes the writing end.
  void finish(const std::string& error);

 private:
  BodyPipe() = default;

  GObjectPtr<GInputStream> reader_;
  GObjectPtr<GOutputStream> writer_;
  std::shared_ptr<Verdict> verdict_;
};

}  // namespace mavoli
