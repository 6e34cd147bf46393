// Header variables of a drawing and the dimension variables they carry.
#pragma once

#include <cstdint>
#include <string>

#include "kernel/geometry_types.h"
#include "model/colors.h"

namespace plotwright {

// File-format generations, oldest first. The version string of a value is
// "AC10" followed by the two digits of FileVersionDigits.
enum FileVersion : std::uint8_t {
  acR09 = 0,     // "AC1004"
  acR10 = 1,     // "AC1006"
  acR11 = 2,     // "AC1007"
  acR12 = 3,     // "AC1009"
  acR13 = 4,     // "AC1013"
  acR14 = 5,     // "AC1014"
  acR2000 = 6,   // "AC1015"
  acR2004 = 7,   // "AC1018"
  acR2007 = 8,   // "AC1021"
  acR2010 = 9,   // "AC1024"
  acR2013 = 10,  // "AC1027"
  acR2018 = 11   // "AC1032": read with the rules of acR2013 plus its own differences
};

// "AC10xx" of a generation; an empty string for values outside the enumeration.
std::string FileVersionString(FileVersion version);

// Dimension variables: the header's current values, copied into every
// dimension style when it is created.
struct TsgDimStyle {
  bool DimAlt = false;
  double DimAltF = 1.0;
  std::string DimAPost;
  double DimAsz = 0.18;
  bool DimSah = false;
  double DimCen = 0.09;
  TsgColorCAD DimClrD = TsgColorCAD::FromIndex(clByBlock);
  TsgColorCAD DimClrE = TsgColorCAD::FromIndex(clByBlock);
  TsgColorCAD DimClrT = TsgColorCAD::FromIndex(clByBlock);
  bool DimSD1 = false;
  bool DimSD2 = false;
  bool DimSE1 = false;
  bool DimSE2 = false;
  std::int32_t DimDec = 4;
  double DimExe = 0.18;
  double DimExo = 0.0625;
  double DimGap = 0.0625;
  double DimLFac = 1.0;
  double DimLwD = -1.0;
  double DimLwE = -1.0;
  std::string DimPost;
  double DimScale = 1.0;
  std::int32_t DimTad = 0;
  bool DimTih = true;
  std::int32_t DimTix = 0;
  bool DimToh = true;
  double DimTxt = 0.18;
  // Arrow kind per arrow slot (common, first, second, leader); 255 = unset.
  // They travel with the record whenever it is copied.
  std::uint8_t ArrowKinds[4] = {255, 255, 255, 255};
};

// The built-in dimension variables.
const TsgDimStyle& DefaultDimStyle();

// Header variables. The defaults below are the values of a new drawing.
struct TsgHeadVarStruct {
  TsgColorCAD CEColor = TsgColorCAD::FromIndex(clByLayer);
  std::string CLayer = "0";
  std::string CELType = "BYLAYER";
  double CELTScale = 1.0;
  double CELWeight = -1.0;
  std::int32_t CodePage = 0;  // 0 = the process's single-byte code page
  std::string DimStyle = "STANDARD";
  std::string DIMTXSTY = "STANDARD";
  TsgDimStyle DimProps;
  TFPoint EXTMIN{0, 0, 0};
  TFPoint ExtMax{0, 0, 0};
  std::string TextStyle = "STANDARD";
  double FILLETRAD = 0.5;
  std::int32_t InsUnits = 4;
  double LTScale = 1.0;
  std::int32_t Measurement = 0;  // 0 imperial, 1 metric
  std::int32_t PDMODE = 0;
  double PDSIZE = 0.0;
  double TextSize = 0.18;
  std::int32_t TileMode = 1;  // 1: model space is the active space
  TFPoint UCSORG{0, 0, 0};
  TFPoint UCSXDir{1, 0, 0};
  TFPoint UCSYDir{0, 1, 0};
  FileVersion ACADVer = acR09;
  TFPoint InsBase{0, 0, 0};
  std::int32_t AttributeMode = 1;  // 0 none, 1 normal, 2 all
};

// The constant record every new (and every cleared) drawing starts from.
const TsgHeadVarStruct& DefaultHeadVarStruct();

}  // namespace plotwright
