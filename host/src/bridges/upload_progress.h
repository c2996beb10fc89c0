// How far a request body has gone out, told to the page a few times a second: every write of the
// body is counted, and a report goes out when enough time has passed since the last one, and
// always for the last byte.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

namespace mavoli {

inline constexpr std::chrono::milliseconds kUploadProgressInterval{250};

struct UploadProgress {
  uint64_t sent = 0;
  int64_t total = -1;  // -1 when the body's size is unknown
};

class UploadProgressThrottle {
 public:
  using Clock = std::chrono::steady_clock;

  explicit UploadProgressThrottle(int64_t total, std::chrono::milliseconds interval = kUploadProgressInterval)
      : total_(total), interval_(interval) {}

  // Counts `bytes` more written at `now`; gives the report to send, if one is due.
  std::optional<UploadProgress> wrote(uint64_t bytes, Clock::time_point now);
  // The body starts again (a redirect resends it): counting restarts, the next write reports.
  void restart();

  uint64_t sent() const { return sent_; }

 private:
  int64_t total_;
  std::chrono::milliseconds interval_;
  uint64_t sent_ = 0;
  std::optional<Clock::time_point> last_;
};

}  // namespace mavoli
