#pragma once

#include <string>
#include <utility>
#include <variant>

namespace mavoli::service {

// A failure handed back across a module edge: what went wrong, in words fit for a log line.
struct Error {
  std::string message;
};

// The value of an operation that can fail without it being exceptional (bad options, unreadable files,
// a database that will not open). Request handlers use HttpError instead; see http_error.hpp.
template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::move(value)) {}
  Result(Error error) : state_(std::move(error)) {}

  bool ok() const { return std::holds_alternative<T>(state_); }
  explicit operator bool() const { return ok(); }

  T& value() & { return std::get<T>(state_); }
  const T& value() const& { return std::get<T>(state_); }
  T&& value() && { return std::get<T>(std::move(state_)); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T&& operator*() && { return std::move(*this).value(); }

  const Error& error() const { return std::get<Error>(state_); }

 private:
  std::variant<T, Error> state_;
};

// Success without a value.
struct Done {};
using Status = Result<Done>;
inline Status done() {
  return Done{};
}

}  // namespace mavoli::service
