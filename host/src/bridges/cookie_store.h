// The HTTP bridge's one cookie store, kept in "<cache>/.cookies".
//
// libsoup's own persistent jars drop session cookies and rewrite their file in place, so the store
// is a plain in-memory SoupCookieJar that this class loads at start and writes back whole after
// every change: a worker thread waits for the jar's "changed" signal, lets a burst of changes
// settle for a moment, snapshots the jar and replaces the file atomically (temp file, fsync,
// rename, mode 0600). The signal handler itself only raises a flag: libsoup emits "changed" with
// the jar's lock held, so reading the jar from there would deadlock.
//
// File format (JSON): {"version": 1, "cookies": [{"name", "value", "domain", "path", "secure",
// "httpOnly", "sameSite": "none"|"lax"|"strict", "expires": unix seconds or null}]}; null marks
// a session cookie, which is kept across restarts like any other. Cookie values never reach a log.
#pragma once

#include <libsoup/soup.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "expected.h"
#include "glib_handles.h"

namespace mavoli {

class CookieStore {
 public:
  // Loads the file, creating its folder and an empty file when missing. An unreadable or malformed
  // file gives an empty store (logged without contents); opening never fails.
  explicit CookieStore(std::string path,
                       std::chrono::milliseconds settle_time = std::chrono::milliseconds(200));
  // Stops the worker and writes any change not yet saved.
  ~CookieStore();

  CookieStore(const CookieStore&) = delete;
  CookieStore& operator=(const CookieStore&) = delete;

  SoupCookieJar* jar() const { return jar_.get(); }
  const std::string& path() const { return path_; }
  size_t loaded_count() const { return loaded_count_; }

  // Writes the whole jar now. Safe from any thread except inside the jar's own signal handlers.
  Status save_now();
  // Returns once every change made before the call is on disk (or its save failed).
  void flush();
  // Number of completed writes of the file, for diagnostics (bursts of changes share one write).
  size_t writes() const { return writes_.load(); }

 private:
  static void on_jar_changed(SoupCookieJar*, SoupCookie*, SoupCookie*, gpointer self);
  void load();
  void remove_stale_temp_files();
  void run_worker();

  std::string path_;
  std::chrono::milliseconds settle_time_;
  GObjectPtr<SoupCookieJar> jar_;
  gulong changed_handler_ = 0;
  size_t loaded_count_ = 0;
  std::atomic<size_t> writes_{0};

  // Never held while touching the jar: the "changed" handler takes it under the jar's own lock.
  std::mutex state_mutex_;  // guards dirty_, saving_ and stopping_
  std::condition_variable wake_;
  bool dirty_ = false;
  bool saving_ = false;
  bool stopping_ = false;
  std::mutex save_mutex_;  // one write at a time
  std::thread worker_;
};

}  // namespace mavoli
