/*
 * Adds up written bytes and decides, from the time of the last report, whether another is due.
 */
#include "upload_progress.h"

namespace mavoli {

std::optional<UploadProgress> UploadProgressThrottle::wrote(uint64_t bytes, Clock::time_point now) {
  sent_ += bytes;
  // An unknown total (-1) never finishes, leaving the decision to the interval.
  bool finished = total_ >= 0 && sent_ >= static_cast<uint64_t>(total_);
  if (!finished && last_ && now - *last_ < interval_) return std::nullopt;
  last_ = now;
  return UploadProgress{sent_, total_};
}

void UploadProgressThrottle::restart() {
  sent_ = 0;
  last_.reset();
}

}  // namespace mavoli
