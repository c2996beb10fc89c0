/*
 * Stores outgoing messages as rows of the outbox table and reads them back. send() inserts a row,
 * takes the new id from the insert itself and announces the message through log_line(), while
 * list() selects rows by recipient. Both work on the connection the caller passes in and keep no
 * state between calls.
 */
#include "outbox.hpp"

#include "log_line.hpp"

namespace mavoli::service {

std::string_view channel_word(OutboxChannel channel) {
  return channel == OutboxChannel::Email ? "email" : "sms";
}

std::int64_t Outbox::send(Connection& connection, OutboxChannel channel, std::string_view to,
                          std::string_view subject, std::string_view body) const {
  auto insert = connection.prepare(
      "INSERT INTO outbox (channel, \"to\", subject, body) VALUES (?1, ?2, ?3, ?4) RETURNING id");
  insert.bind_all(channel_word(channel), to, subject, body);
  insert.step();
  const std::int64_t id = insert.integer(0);
  // The id is copied out first; this then finishes the statement.
  insert.run();
  std::string line(channel_word(channel));
  line += " #" + std::to_string(id) + " to " + std::string(to);
  if (!subject.empty()) line += " \"" + std::string(subject) + "\"";
  line += " (read it at /dev/outbox)";
  log_line("outbox", line);
  return id;
}

std::vector<OutboxMessage> Outbox::list(Connection& connection, const std::optional<std::string>& to,
                                        std::size_t limit) const {
  // A null ?1 makes the first test true for every row, so one statement serves the filtered and
  // the unfiltered list.
  auto statement = connection.prepare(
      "SELECT id, channel, \"to\", subject, body, created_at FROM outbox "
      "WHERE ?1 IS NULL OR \"to\" = ?1 COLLATE NOCASE ORDER BY id DESC LIMIT ?2");
  statement.bind(1, to).bind(2, static_cast<std::int64_t>(limit));
  std::vector<OutboxMessage> messages;
  while (statement.step()) {
    messages.push_back({statement.integer(0), statement.text(1), statement.text(2), statement.text(3),
                        statement.text(4), statement.text(5)});
  }
  return messages;
}

}  // namespace mavoli::service
