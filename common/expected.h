// A value or an error text, for module edges in the host and the build tools (C++20 has no
// std::expected).
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace mavoli {

// A type of its own, so that Expected<std::string> can tell an error text from a value.
struct Failure {
  std::string message;
};

// Check ok() first: value() on a failure and error() on a success both throw
// std::bad_variant_access. The implicit constructors let a function return either a T or a Failure
// directly.
template <class T>
class [[nodiscard]] Expected {
 public:
  Expected(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  Expected(Failure failure) : state_(std::in_place_index<1>, std::move(failure)) {}

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { return std::get<0>(state_); }
  const T& value() const& { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  const std::string& error() const { return std::get<1>(state_).message; }

 private:
  std::variant<T, Failure> state_;
};

// Success is the absence of a Failure, so "return {};" reports success. Call error() only after a
// failure, because dereferencing the empty optional is undefined.
template <>
class [[nodiscard]] Expected<void> {
 public:
  Expected() = default;
  Expected(Failure failure) : failure_(std::move(failure)) {}

  bool ok() const { return !failure_.has_value(); }
  explicit operator bool() const { return ok(); }
  const std::string& error() const { return failure_->message; }

 private:
  std::optional<Failure> failure_;
};

using Status = Expected<void>;

}  // namespace mavoli
