// Records the database creates by name in its OBJECTS dictionaries:
// multiline styles, image definitions and table styles. Their families add
// their own data and behaviour.
#pragma once

#include <string>

#include "model/groups.h"
// TsgDXFImageDef lives with the image entities.
#include "model/images.h"

namespace plotwright {

class TsgMLineStyle : public TsgDXFOwneredItem {
 public:
  const char* ClassName() const override { return "TsgMLineStyle"; }
  TsgColorCAD GetColor() const override { return fillColor_; }
  void SetColor(const TsgColorCAD& color) override { fillColor_ = color; }
  std::uint32_t Flags() const override { return flags_; }
  void SetFlags(std::uint32_t flags) override { flags_ = flags; }

 protected:
  TsgColorCAD fillColor_ = TsgColorCAD::FromIndex(clByLayer);
  std::uint32_t flags_ = 0;
};

class TsgDXFAcadTableStyle : public TsgDXFOwneredItem {
 public:
  const char* ClassName() const override { return "TsgDXFAcadTableStyle"; }
};

}  // namespace plotwright
