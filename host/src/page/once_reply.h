// A CommandReply that reaches its sink exactly once: the first resolve or reject wins, later ones
// are ignored, and a reply released without any answer rejects with "command dropped" so the
// page's promise never hangs.
#pragma once

#include <atomic>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>

#include "command_router.h"

namespace mavoli {

struct ReplyOutcome {
  bool resolved = false;
  nlohmann::json value;  // when resolved
  std::string error;     // when rejected
};

inline constexpr const char* kDroppedCommandMessage = "command dropped";

class OnceReply final : public CommandReply {
 public:
  using Sink = std::function<void(ReplyOutcome)>;

  explicit OnceReply(Sink sink) : sink_(std::move(sink)) {}
  ~OnceReply() override;
  OnceReply(const OnceReply&) = delete;
  OnceReply& operator=(const OnceReply&) = delete;

  void resolve(const nlohmann::json& value) override;
  void reject(const std::string& message) override;

 private:
  bool claim() { return !answered_.exchange(true); }

  std::atomic<bool> answered_{false};
  Sink sink_;
};

}  // namespace mavoli
