#pragma once

#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace nelo {

// An error raised by a platform service. Only the description reaches the host, after a fixed
// prefix; domain and code exist so that errors of our own can be told apart in tests.
struct PlatformError {
  std::string localizedDescription;
  std::string domain = "nelo-speech";
  int code = 0;
};

// What an operation that "may raise" returns: its value or the error it raised.
template <class T>
class Expected {
 public:
  Expected(T value) : state_(std::move(value)) {}  // NOLINT(google-explicit-constructor)
  Expected(PlatformError error)
      : state_(std::move(error)) {}  // NOLINT(google-explicit-constructor)

  bool ok() const { return std::holds_alternative<T>(state_); }
  const T& value() const { return std::get<T>(state_); }
  T& value() { return std::get<T>(state_); }
  const PlatformError& error() const { return std::get<PlatformError>(state_); }

 private:
  std::variant<T, PlatformError> state_;
};

// For operations that may raise and otherwise return nothing.
using MaybeError = std::optional<PlatformError>;

}  // namespace nelo
