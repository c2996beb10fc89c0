#include "connection_pool.hpp"

namespace mavoli::service {

PooledConnection::~PooledConnection() {
  if (connection_ && pool_ != nullptr) pool_->give_back(std::move(connection_));
}

PooledConnection ConnectionPool::acquire() {
  {
    std::lock_guard lock(mutex_);
    if (!idle_.empty()) {
      auto connection = std::move(idle_.back());
      idle_.pop_back();
      return PooledConnection(*this, std::move(connection));
    }
  }
  auto opened = Connection::open(path_);
  if (!opened) throw DatabaseError(SQLITE_CANTOPEN, opened.error().message);
  return PooledConnection(*this, std::make_unique<Connection>(std::move(opened).value()));
}

void ConnectionPool::give_back(std::unique_ptr<Connection> connection) {
  // A connection left inside a transaction (a handler bug) must not leak its open transaction to the next
  // user.
  if (connection->in_transaction()) {
    try {
      connection->exec("ROLLBACK");
    } catch (const DatabaseError&) {
      return;
    }
  }
  std::lock_guard lock(mutex_);
  if (idle_.size() < kMaxIdle) idle_.push_back(std::move(connection));
}

}  // namespace mavoli::service
