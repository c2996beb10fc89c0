#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "result.hpp"

namespace mavoli::service {

// Thrown by the SQLite wrapper when a statement fails. Request handlers let it reach the router, which
// answers 500 without exposing the text; code that expects a particular failure (a UNIQUE clash) checks the
// code.
class DatabaseError : public std::runtime_error {
 public:
  DatabaseError(int code, const std::string& what) : std::runtime_error(what), code_(code) {}
  int code() const { return code_; }  // extended result code
  bool is_constraint_violation() const { return (code_ & 0xff) == SQLITE_CONSTRAINT; }

 private:
  int code_;
};

// A NULL in a bound parameter list.
struct Null {};

class Connection;

// One prepared statement. Every value that comes from outside is bound, never spliced into the SQL text.
class Statement {
 public:
  Statement(Statement&&) noexcept = default;
  Statement& operator=(Statement&&) noexcept = default;

  Statement& bind(int index, std::string_view text);
  Statement& bind(int index, const std::string& text) { return bind(index, std::string_view(text)); }
  Statement& bind(int index, const char* text) { return bind(index, std::string_view(text)); }
  Statement& bind(int index, std::int64_t number);
  Statement& bind(int index, int number) { return bind(index, static_cast<std::int64_t>(number)); }
  Statement& bind(int index, bool flag) { return bind(index, static_cast<std::int64_t>(flag ? 1 : 0)); }
  Statement& bind(int index, Null);
  template <class T>
  Statement& bind(int index, const std::optional<T>& value) {
    return value ? bind(index, *value) : bind(index, Null{});
  }

  // Binds the arguments to ?1, ?2, ... in order.
  template <class... Args>
  Statement& bind_all(const Args&... args) {
    int index = 0;
    (bind(++index, args), ...);
    return *this;
  }

  // Advances to the next row; false when done.
  bool step();
  // Runs a statement that returns no rows (or ignores them).
  void run();
  void reset();

  bool is_null(int column) const;
  std::string text(int column) const;
  std::optional<std::string> optional_text(int column) const;
  std::int64_t integer(int column) const;
  std::optional<std::int64_t> optional_integer(int column) const;
  int column_count() const;
  std::string column_name(int column) const;

  // The same readers by column name (the name or alias in the SELECT list); std::logic_error for a name the
  // statement does not return, which is a fault in the calling code rather than in the request.
  int column_index(std::string_view name) const;
  bool is_null(std::string_view name) const { return is_null(column_index(name)); }
  std::string text(std::string_view name) const { return text(column_index(name)); }
  std::optional<std::string> optional_text(std::string_view name) const {
    return optional_text(column_index(name));
  }
  std::int64_t integer(std::string_view name) const { return integer(column_index(name)); }
  std::optional<std::int64_t> optional_integer(std::string_view name) const {
    return optional_integer(column_index(name));
  }
  bool flag(std::string_view name) const { return integer(name) != 0; }
  // Overloads for literals, so text("id") is read by name and not taken for a column number.
  std::string text(const char* name) const { return text(std::string_view(name)); }
  std::optional<std::string> optional_text(const char* name) const { return optional_text(std::string_view(name)); }
  std::int64_t integer(const char* name) const { return integer(std::string_view(name)); }
  std::optional<std::int64_t> optional_integer(const char* name) const {
    return optional_integer(std::string_view(name));
  }
  bool is_null(const char* name) const { return is_null(std::string_view(name)); }

 private:
  friend class Connection;
  // A statement taken from its connection's cache goes back there (reset, bindings cleared) instead of
  // being finalised.
  struct Finalizer {
    bool* in_use = nullptr;  // the cache's "lent out" mark, for a cached statement
    void operator()(sqlite3_stmt* statement) const {
      if (in_use == nullptr) {
        sqlite3_finalize(statement);
        return;
      }
      sqlite3_reset(statement);
      sqlite3_clear_bindings(statement);
      *in_use = false;
    }
  };
  Statement(sqlite3* db, sqlite3_stmt* statement, bool* in_use = nullptr)
      : db_(db), statement_(statement, Finalizer{in_use}) {}
  void check_bind(int rc);

  sqlite3* db_;
  std::unique_ptr<sqlite3_stmt, Finalizer> statement_;
};

// One SQLite connection with the service's settings (WAL, foreign keys, a busy timeout). Not shared between
// threads: each request borrows its own from the ConnectionPool.
class Connection {
 public:
  static Result<Connection> open(const std::string& path);

  Connection(Connection&&) noexcept = default;
  Connection& operator=(Connection&&) noexcept = default;

  // Prepared statements are kept per connection and handed out again for the same SQL text, so a request
  // does not compile the same query on every call. A statement still lent out when its SQL is asked for
  // again (a nested use) is prepared afresh for the inner use.
  Statement prepare(std::string_view sql);
  // Runs SQL text that carries no outside values (schema, pragmas, transaction control).
  void exec(std::string_view sql);
  bool in_transaction() const { return sqlite3_get_autocommit(db_.get()) == 0; }
  std::int64_t changes() const { return sqlite3_changes64(db_.get()); }
  sqlite3* handle() const { return db_.get(); }
  std::size_t cached_statement_count() const { return cache_ ? cache_->entries.size() : 0; }

  // The first column of the first row, nullopt when there is no row or it is NULL.
  template <class... Args>
  std::optional<std::string> single_text(std::string_view sql, const Args&... args) {
    auto statement = prepare(sql);
    statement.bind_all(args...);
    if (!statement.step()) return std::nullopt;
    return statement.optional_text(0);
  }
  template <class... Args>
  std::optional<std::int64_t> single_integer(std::string_view sql, const Args&... args) {
    auto statement = prepare(sql);
    statement.bind_all(args...);
    if (!statement.step()) return std::nullopt;
    return statement.optional_integer(0);
  }
  // Whether the query returns any row.
  template <class... Args>
  bool exists(std::string_view sql, const Args&... args) {
    auto statement = prepare(sql);
    statement.bind_all(args...);
    return statement.step();
  }
  // Every row read into a value by `read` (a function of the positioned statement).
  template <class Read, class... Args>
  auto rows(std::string_view sql, Read read, const Args&... args) {
    auto statement = prepare(sql);
    statement.bind_all(args...);
    std::vector<decltype(read(statement))> out;
    while (statement.step()) out.push_back(read(statement));
    return out;
  }
  // The first row read by `read`, nullopt when there is none.
  template <class Read, class... Args>
  auto row(std::string_view sql, Read read, const Args&... args) {
    auto statement = prepare(sql);
    statement.bind_all(args...);
    std::optional<decltype(read(statement))> out;
    if (statement.step()) out.emplace(read(statement));
    return out;
  }
  // Runs a statement that returns no rows; how many rows it changed.
  template <class... Args>
  std::int64_t run(std::string_view sql, const Args&... args) {
    auto statement = prepare(sql);
    statement.bind_all(args...);
    statement.run();
    return changes();
  }

 private:
  friend class Transaction;
  struct Closer {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
  };
  struct StatementCache {
    struct Entry {
      sqlite3_stmt* statement = nullptr;
      std::unique_ptr<bool> in_use = std::make_unique<bool>(false);
    };
    std::unordered_map<std::string, Entry> entries;
    ~StatementCache() {
      for (auto& [sql, entry] : entries) sqlite3_finalize(entry.statement);
    }
  };
  explicit Connection(sqlite3* db) : db_(db), cache_(std::make_unique<StatementCache>()) {}

  // Declared after db_ so cached statements are finalised before the connection closes.
  std::unique_ptr<sqlite3, Closer> db_;
  std::unique_ptr<StatementCache> cache_;
  int savepoint_depth_ = 0;
};

// Rolls back unless commit() was called, so an exception half-way through a multi-row change leaves nothing
// behind. Write transactions start IMMEDIATE so two writers queue on the lock instead of failing on upgrade.
// Opened inside another transaction it is a savepoint: its own rollback undoes only its part, and its commit
// becomes final with the outer one.
class Transaction {
 public:
  enum class Kind { Deferred, Immediate };
  explicit Transaction(Connection& connection, Kind kind = Kind::Immediate);
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  ~Transaction();

  void commit();
  bool nested() const { return !savepoint_.empty(); }

 private:
  Connection& connection_;
  std::string savepoint_;
  bool finished_ = false;
};

}  // namespace mavoli::service
