// Failures of the batch run itself (output folders, the combined PDF).
#pragma once

#include <string>

#include "kernel/errors.h"

namespace plotwright {

class EBatchError : public EsgError {
 public:
  explicit EBatchError(const std::string& message) : EsgError(message) {}
};

}  // namespace plotwright
