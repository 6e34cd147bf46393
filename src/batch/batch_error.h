// Failures of the batch run itself (output folders, the combined PDF).
#pragma once

#include <stdexcept>
#include <string>

namespace plotwright {

class EBatchError : public std::runtime_error {
 public:
  explicit EBatchError(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace plotwright
