// Text style record of the STYLE table. Font selection and measuring belong to
// the text family; this file holds the record itself.
#pragma once

#include <string>

#include "model/entity.h"

namespace plotwright {

struct TsgTextStyle;

class TsgDXFStyle : public TsgDXFPenTableItem {
 public:
  TsgDXFStyle();
  const char* ClassName() const override { return "TsgDXFStyle"; }
  void Assign(const TsgDXFEntity& source) override;
  // Registers the style with the drawing's SHX font list (shape files
  // without a name, so that their shapes are found by name).
  void Prepare(TsgDXFConverter* converter) override;

  std::string BigFont;
  float FixedHeight = 0.0f;    // 0: the height comes from each text
  std::string FontName;        // TrueType face name
  std::uint8_t FontStyle = 0;  // bit 0 bold, bit 1 italic
  float LastHeightUsed = 2.5f;
  float ObliqueAngle = 0.0f;  // degrees
  std::string PrimaryFont = "txt";
  // Style object of the database's SHX font list (set by the text family).
  TsgTextStyle* ShxStyle = nullptr;
  std::uint32_t TextGenFlags = 0;
  // Record flags: bit 0 shape file, bit 2 vertical text.
  static constexpr std::uint32_t kShapeFile = 0x01;
  static constexpr std::uint32_t kVertical = 0x04;  // bit 1 backward, bit 2 upside down
  float WidthFactor = 1.0f;
};

}  // namespace plotwright
