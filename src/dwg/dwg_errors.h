// Failures of the DWG reader. Every one derives from EsgError, so the batch
// run reports "this file failed" through one catch.
#pragma once

#include "kernel/errors.h"

namespace plotwright {

// Refusals and container failures with the reader's fixed messages
// ("Encrypted by password", "Unsupported new DWG version ID: ...").
class EdwgError : public EsgError {
 public:
  using EsgError::EsgError;
};

// A read outside the file or outside a section ("DWG file header is
// corrupted", reads past the end of a buffer).
class EReadError : public EsgError {
 public:
  using EsgError::EsgError;
};

// A Reed-Solomon code word of a release 2007 file that cannot be corrected.
class EsgRSCoderError : public EsgError {
 public:
  using EsgError::EsgError;
};

// The segmented data store of release 2013 files is malformed.
class TsgDataSegFileError : public EsgError {
 public:
  using EsgError::EsgError;
};

}  // namespace plotwright
