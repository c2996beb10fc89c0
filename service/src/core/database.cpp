/*
 * Wraps SQLite so that its failures surface as DatabaseError, except in Connection::open, which
 * returns them in a Result. A Connection lends out Statements, from its cache when the one for
 * that SQL is free, and a Statement is bound, stepped and read before it goes back. Transaction
 * sends its control statements through the same connection and uses its counter to name nested
 * savepoints. A Statement keeps raw pointers to what the connection owns, so it must be destroyed
 * first.
 */
#include "database.hpp"

#include <utility>

namespace mavoli::service {
namespace {

// Takes the code and text from the handle when there is one, so call it before another SQLite call
// on that handle replaces them.
[[noreturn]] void throw_error(sqlite3* db, int rc, std::string_view context) {
  const int extended = db != nullptr ? sqlite3_extended_errcode(db) : rc;
  std::string message(context);
  message += ": ";
  message += db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
  throw DatabaseError(extended, message);
}

}  // namespace

Statement& Statement::bind(int index, std::string_view text) {
  // SQLITE_TRANSIENT makes SQLite copy the bytes, so the caller's text need not live until the
  // statement runs.
  check_bind(
      sqlite3_bind_text64(statement_.get(), index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8));
  return *this;
}

Statement& Statement::bind(int index, std::int64_t number) {
  check_bind(sqlite3_bind_int64(statement_.get(), index, number));
  return *this;
}

Statement& Statement::bind(int index, Null) {
  check_bind(sqlite3_bind_null(statement_.get(), index));
  return *this;
}

void Statement::check_bind(int rc) {
  if (rc != SQLITE_OK) throw_error(db_, rc, "bind");
}

bool Statement::step() {
  const int rc = sqlite3_step(statement_.get());
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  // Reset so the statement reports the real error code and can be reused.
  sqlite3_reset(statement_.get());
  throw_error(db_, rc, "step");
}

void Statement::run() {
  while (step()) {
  }
}

// sqlite3_reset alone keeps the old values, so they are cleared as well and a parameter not bound
// again reads as NULL.
void Statement::reset() {
  sqlite3_reset(statement_.get());
  sqlite3_clear_bindings(statement_.get());
}

bool Statement::is_null(int column) const {
  return sqlite3_column_type(statement_.get(), column) == SQLITE_NULL;
}

std::string Statement::text(int column) const {
  const auto* bytes = sqlite3_column_text(statement_.get(), column);
  // Asked after the text, because fetching the text may convert the value and change its length.
  // Using the count also keeps embedded zero bytes.
  const int size = sqlite3_column_bytes(statement_.get(), column);
  if (bytes == nullptr) return {};
  return std::string(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(size));
}

std::optional<std::string> Statement::optional_text(int column) const {
  if (is_null(column)) return std::nullopt;
  return text(column);
}

std::int64_t Statement::integer(int column) const {
  return sqlite3_column_int64(statement_.get(), column);
}

// integer() would turn NULL into 0, so the null test comes first.
std::optional<std::int64_t> Statement::optional_integer(int column) const {
  if (is_null(column)) return std::nullopt;
  return integer(column);
}

int Statement::column_count() const {
  return sqlite3_column_count(statement_.get());
}

std::string Statement::column_name(int column) const {
  const char* name = sqlite3_column_name(statement_.get(), column);
  return name != nullptr ? name : "";
}

// The comparison is case-sensitive, and if two columns share a name the leftmost wins.
int Statement::column_index(std::string_view name) const {
  const int count = column_count();
  for (int column = 0; column < count; ++column) {
    const char* candidate = sqlite3_column_name(statement_.get(), column);
    if (candidate != nullptr && name == candidate) return column;
  }
  throw std::logic_error("the statement returns no column " + std::string(name));
}

Result<Connection> Connection::open(const std::string& path) {
  sqlite3* raw = nullptr;
  const int rc = sqlite3_open_v2(path.c_str(), &raw,
                                 SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  Connection connection(raw);  // owns the handle even when opening failed
  if (rc != SQLITE_OK) {
    return Error{"cannot open database " + path + ": " +
                 (raw != nullptr ? sqlite3_errmsg(raw) : sqlite3_errstr(rc))};
  }
  try {
    sqlite3_extended_result_codes(raw, 1);
    // A call that meets another connection's lock waits up to 10000 ms before failing as busy.
    sqlite3_busy_timeout(raw, 10000);
    connection.exec("PRAGMA journal_mode = WAL");
    // SQLite keeps this setting per connection, so it has to be applied at each open.
    connection.exec("PRAGMA foreign_keys = ON");
    connection.exec("PRAGMA synchronous = NORMAL");
  } catch (const DatabaseError& error) {
    return Error{"cannot configure database " + path + ": " + error.what()};
  }
  return connection;
}

Statement Connection::prepare(std::string_view sql) {
  if (cache_) {
    auto [it, inserted] = cache_->entries.try_emplace(std::string(sql));
    auto& entry = it->second;
    if (inserted) {
      const int rc = sqlite3_prepare_v2(db_.get(), sql.data(), static_cast<int>(sql.size()), &entry.statement,
                                        nullptr);
      if (rc != SQLITE_OK) {
        // Without this, the next call with the same SQL would find the entry and lend out its null
        // statement.
        cache_->entries.erase(it);
        throw_error(db_.get(), rc, "prepare");
      }
    }
    if (!*entry.in_use) {
      *entry.in_use = true;
      return Statement(db_.get(), entry.statement, entry.in_use.get());
    }
  }
  // Reached when the cached statement is lent out; this one carries no mark, so it is finalized
  // when dropped.
  sqlite3_stmt* statement = nullptr;
  const int rc = sqlite3_prepare_v2(db_.get(), sql.data(), static_cast<int>(sql.size()), &statement, nullptr);
  if (rc != SQLITE_OK) throw_error(db_.get(), rc, "prepare");
  return Statement(db_.get(), statement);
}

void Connection::exec(std::string_view sql) {
  // sqlite3_exec needs a zero-terminated string, which a string_view does not promise.
  const std::string text(sql);
  char* message = nullptr;
  const int rc = sqlite3_exec(db_.get(), text.c_str(), nullptr, nullptr, &message);
  if (rc != SQLITE_OK) {
    std::string what = message != nullptr ? message : sqlite3_errstr(rc);
    // SQLite allocated the message, so it is freed here, after its text was copied.
    sqlite3_free(message);
    throw DatabaseError(sqlite3_extended_errcode(db_.get()), "exec: " + what);
  }
}

Transaction::Transaction(Connection& connection, Kind kind) : connection_(connection) {
  if (connection_.in_transaction()) {
    // The name is made here from a counter, never from outside text.
    savepoint_ = "nested_" + std::to_string(++connection_.savepoint_depth_);
    connection_.exec("SAVEPOINT " + savepoint_);
    return;
  }
  connection_.exec(kind == Kind::Immediate ? "BEGIN IMMEDIATE" : "BEGIN DEFERRED");
}

Transaction::~Transaction() {
  if (finished_) return;
  try {
    if (nested()) {
      --connection_.savepoint_depth_;
      // ROLLBACK TO undoes the work but leaves the savepoint open, so RELEASE has to follow.
      if (connection_.in_transaction()) connection_.exec("ROLLBACK TO " + savepoint_ + "; RELEASE " + savepoint_);
    } else {
      connection_.exec("ROLLBACK");
    }
  } catch (const DatabaseError&) {
    // SQLite may already have rolled back on its own (e.g. after SQLITE_FULL); nothing is left to undo.
  }
}

void Transaction::commit() {
  if (nested()) {
    connection_.exec("RELEASE " + savepoint_);
    --connection_.savepoint_depth_;
  } else {
    connection_.exec("COMMIT");
  }
  // Set after the statement succeeded, so if COMMIT or RELEASE throws, the destructor still rolls
  // back.
  finished_ = true;
}

}  // namespace mavoli::service
