#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "database.hpp"

namespace mavoli::service {

enum class OutboxChannel { Email, Sms };
std::string_view channel_word(OutboxChannel channel);  // "email" or "sms"

struct OutboxMessage {
  std::int64_t id;
  std::string channel;
  std::string to;
  std::string subject;
  std::string body;
  std::string created_at;
};

// Where e-mail and SMS go on this machine: nothing is delivered; every message is stored, announced on stderr
// with one line (without its body, which may carry a code), and read back from the development pages.
class Outbox {
 public:
  // Stores the message; returns its id. Joins the caller's transaction when there is one.
  std::int64_t send(Connection& connection, OutboxChannel channel, std::string_view to,
                    std::string_view subject, std::string_view body) const;

  // Newest first; only messages to `to` (compared without letter case) when given.
  std::vector<OutboxMessage> list(Connection& connection, const std::optional<std::string>& to,
                                  std::size_t limit = 500) const;
};

}  // namespace mavoli::service
