/*
 * Turns resolve, reject or destruction into one sink call; the atomic claim() picks the winner
 * even across threads.
 */
#include "once_reply.h"

namespace mavoli {

OnceReply::~OnceReply() {
  if (claim()) sink_(ReplyOutcome{false, nullptr, kDroppedCommandMessage});
}

void OnceReply::resolve(const nlohmann::json& value) {
  if (claim()) sink_(ReplyOutcome{true, value, {}});
}

void OnceReply::reject(const std::string& message) {
  if (claim()) sink_(ReplyOutcome{false, nullptr, message});
}

}  // namespace mavoli
