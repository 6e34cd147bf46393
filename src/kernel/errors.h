// Base of every exception the project raises. Modules derive their own
// failure classes (EdwgError, EdxfError, ...) from it so that callers such as
// the batch worker can catch one type for "this file failed".
#pragma once

#include <stdexcept>
#include <string>

namespace plotwright {

class EsgError : public std::runtime_error {
 public:
  explicit EsgError(const std::string& message) : std::runtime_error(message) {}
  explicit EsgError(const char* message) : std::runtime_error(message) {}
};

// Raised by the value lists for an index outside 0..Count-1 and for operations a
// sorted list cannot honour.
class EsgListError : public EsgError {
 public:
  using EsgError::EsgError;
};

}  // namespace plotwright
