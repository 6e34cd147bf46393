// Records the database creates by name in its OBJECTS dictionaries:
// multiline styles (model/mlines.h), image definitions and table styles.
// Their families add their own data and behaviour.
#pragma once

#include <string>

#include "model/groups.h"
#include "model/mlines.h"
// TsgDXFImageDef lives with the image entities.
#include "model/images.h"

namespace plotwright {

class TsgDXFAcadTableStyle : public TsgDXFOwneredItem {
 public:
  const char* ClassName() const override { return "TsgDXFAcadTableStyle"; }
};

}  // namespace plotwright
