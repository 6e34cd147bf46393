// The error raised by the DXF reader for input it cannot read.
#pragma once

#include <stdexcept>
#include <string>

namespace plotwright {

class EdxfError : public std::runtime_error {
 public:
  explicit EdxfError(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace plotwright
