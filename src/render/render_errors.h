// Failures of the export: file creation and writing, compression, settings the
// writer cannot honour.
#pragma once

#include "kernel/errors.h"

namespace plotwright {

class EsgExportError : public EsgError {
 public:
  using EsgError::EsgError;
};

}  // namespace plotwright
