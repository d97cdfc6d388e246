// A value or a one-line error message, for every boundary of the service.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace zaqora {

struct Error {
  std::string message;
};

// Takes the place of void, which std::variant cannot hold, in a Result that only reports success
// or failure.
struct Unit {};

template <class T>
class [[nodiscard]] Result {
 public:
  // Both constructors are implicit, so a function can return a plain T or an Error{...}.
  Result(T value) : state_(std::move(value)) {}
  Result(Error error) : state_(std::move(error)) {}

  bool ok() const { return std::holds_alternative<T>(state_); }
  explicit operator bool() const { return ok(); }
  // Check ok() first: on a failed Result this throws std::bad_variant_access, as error() does on a
  // good one.
  T& value() & { return std::get<T>(state_); }
  const T& value() const& { return std::get<T>(state_); }
  T&& value() && { return std::get<T>(std::move(state_)); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  const std::string& error() const { return std::get<Error>(state_).message; }

 private:
  std::variant<T, Error> state_;
};

using Status = Result<Unit>;

inline Status okStatus() { return Unit{}; }

}  // namespace zaqora
