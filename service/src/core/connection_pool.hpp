#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "database.hpp"

namespace mavoli::service {

class ConnectionPool;

// A connection borrowed for the length of one request; goes back to the pool when destroyed.
class PooledConnection {
 public:
  PooledConnection(ConnectionPool& pool, std::unique_ptr<Connection> connection)
      : pool_(&pool), connection_(std::move(connection)) {}
  PooledConnection(PooledConnection&&) noexcept = default;
  PooledConnection& operator=(PooledConnection&&) noexcept = default;
  ~PooledConnection();

  Connection& operator*() { return *connection_; }
  Connection* operator->() { return connection_.get(); }

 private:
  ConnectionPool* pool_;
  std::unique_ptr<Connection> connection_;
};

// Hands one SQLite connection to each concurrent request. SQLite connections must not interleave
// transactions from several threads, so sharing one behind a mutex would serialise every request; WAL lets
// readers run beside the one writer.
class ConnectionPool {
 public:
  explicit ConnectionPool(std::string path) : path_(std::move(path)) {}
  ConnectionPool(const ConnectionPool&) = delete;
  ConnectionPool& operator=(const ConnectionPool&) = delete;

  // Throws DatabaseError when a new connection cannot be opened.
  PooledConnection acquire();
  const std::string& path() const { return path_; }

 private:
  friend class PooledConnection;
  void give_back(std::unique_ptr<Connection> connection);

  static constexpr std::size_t kMaxIdle = 16;
  std::string path_;
  std::mutex mutex_;
  std::vector<std::unique_ptr<Connection>> idle_;
};

}  // namespace mavoli::service
