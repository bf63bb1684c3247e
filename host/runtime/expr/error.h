// Errors of the expression language, carried as values (never thrown).
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <variant>

namespace host::expr {

/// A refused expression or a failed evaluation.
struct Error {
  std::size_t position = 0;  // 1-based character position in the expression text
  std::string message;       // French message for users, e.g. "guillemet non fermé"

  /// The message as shown to users: "Expression invalide (position 12) : guillemet non fermé".
  std::string text() const;
};

/// Either a value of type T or an Error; the public functions of the language return it.
template <typename T>
class Result {
 public:
  Result(T value) : data_(std::move(value)) {}      // NOLINT: implicit on purpose
  Result(Error error) : data_(std::move(error)) {}  // NOLINT: implicit on purpose

  /// True when the result holds a value.
  bool ok() const { return data_.index() == 0; }
  explicit operator bool() const { return ok(); }

  /// The value; only valid when ok().
  T& value() & { return std::get<0>(data_); }
  const T& value() const& { return std::get<0>(data_); }
  T&& value() && { return std::get<0>(std::move(data_)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  /// The error; only valid when !ok().
  const Error& error() const { return std::get<1>(data_); }

 private:
  std::variant<T, Error> data_;
};

}  // namespace host::expr
