// The error raised by the DXF reader for input it cannot read.
#pragma once

#include <string>

#include "kernel/errors.h"

namespace plotwright {

class EdxfError : public EsgError {
 public:
  explicit EdxfError(const std::string& message) : EsgError(message) {}
};

}  // namespace plotwright
