/*
 * Checks the colour palette and the conversions between colour records and plain colour values.
 * Expected colours are written as RRGGBB and turned by a small helper into the 0x00BBGGRR order
 * the model uses. Index and RGB records go to values through ColorCADToValue, integers go back to
 * records through ColorValueToCAD, and equality is tested within and across both kinds.
 */
#include "model/colors.h"

#include <gtest/gtest.h>

namespace plotwright {
namespace {

// RRGGBB as written in colour tables -> 0x00BBGGRR.
std::uint32_t Rgb(std::uint32_t rrggbb) {
  // Red and blue trade places while green stays put: 0xFF7F00 becomes 0x007FFF. Bits above the low
  // 24 are dropped.
  return ((rrggbb >> 16) & 0xFF) | (rrggbb & 0xFF00) | ((rrggbb & 0xFF) << 16);
}

TEST(Palette, FixedAndDerivedEntries) {
  const struct {
    int index;
    std::uint32_t rrggbb;
  } cases[] = {
      {0, 0x000000},
      {1, 0xFF0000},
      {2, 0xFFFF00},
      {3, 0x00FF00},
      {4, 0x00FFFF},
      {5, 0x0000FF},
      {6, 0xFF00FF},
      {7, 0xFFFFFF},
      {8, 0x808080},
      {9, 0xC0C0C0},
      {10, 0xFF0000},
      {11, 0xFF7F7F},
      {21, 0xFF9F7F},
      {23, 0xCC7F66},
      {150, 0x007FFF},
      {250, 0x333333},
      {251, 0x5B5B5B},
      {252, 0x848484},
      {253, 0xADADAD},
      {254, 0xD6D6D6},
      {255, 0xFFFFFF},
      // Worked by hand from the hue/shade rule: one per hue sector.
      {30, 0xFF7F00},   // 30 deg, rising green
      {70, 0x7FFF00},   // 90 deg, falling red
      {100, 0x00FF3F},  // 135 deg, rising blue (255 * 15/60 = 63.75)
      {130, 0x00FFFF},  // 180 deg
      {220, 0xFF00BF},  // 315 deg, falling blue
      {249, 0x4C262F},  // last hue, darkest odd shade: mx 76, mn 38, blue 76 - 28.5
  };
  for (const auto& c : cases)
    EXPECT_EQ(CADPalette()[static_cast<std::size_t>(c.index)], Rgb(c.rrggbb))
        << "index " << c.index;
}

TEST(ColorValue, IndexRecordsAndSpecialCodes) {
  EXPECT_EQ(ColorCADToValue(TsgColorCAD::FromIndex(0)), ByBlockColor);
  EXPECT_EQ(ColorCADToValue(TsgColorCAD::FromIndex(7)), ForegroundColor);
  EXPECT_EQ(ColorCADToValue(TsgColorCAD::FromIndex(256)), ByLayerColor);
  // Indexes past 256 count as "by layer" too, so 300 gives the same value as 256.
  EXPECT_EQ(ColorCADToValue(TsgColorCAD::FromIndex(300)), ByLayerColor);
  EXPECT_EQ(ColorCADToValue(TsgColorCAD::FromIndex(3)), static_cast<TsgColorValue>(Rgb(0x00FF00)));
  // A negative index passes through unchanged. An RGB record's value is already in 0x00BBGGRR
  // order, so it comes back as it is, with no swap of bytes.
  EXPECT_EQ(ColorCADToValue(TsgColorCAD::FromIndex(-5)), -5);
  EXPECT_EQ(ColorCADToValue(TsgColorCAD::FromRGB(0x123456)), 0x123456);
}

TEST(ColorValue, FromIntegerPrefersExactPaletteIndex) {
  TsgColorCAD red = ColorValueToCAD(static_cast<TsgColorValue>(Rgb(0xFF0000)));
  EXPECT_EQ(red.Kind, TsgColorKind::Index);
  EXPECT_EQ(red.Value, 1);  // first of the indexes 1 and 10

  // Red is one step off, 0xFE instead of 0xFF. Only an exact palette match becomes an index, so
  // this stays an RGB record and loses nothing.
  TsgColorCAD almost = ColorValueToCAD(static_cast<TsgColorValue>(Rgb(0xFE0000)));
  EXPECT_EQ(almost.Kind, TsgColorKind::RGB);
  EXPECT_EQ(almost.Value, static_cast<TsgColorValue>(Rgb(0xFE0000)));

  EXPECT_EQ(ColorValueToCAD(ForegroundColor).Value, 7);
  EXPECT_EQ(ColorValueToCAD(ByLayerColor).Value, 256);
  EXPECT_EQ(ColorValueToCAD(ByBlockColor).Value, 0);
  EXPECT_EQ(ColorValueToCAD(static_cast<TsgColorValue>(Rgb(0x333333))).Value, 250);
}

TEST(ColorValue, PureBlackStaysATrueColour) {
  // Index 0 would read back as "by block": black must stay black.
  TsgColorCAD black = ColorValueToCAD(0x000000);
  EXPECT_EQ(black.Kind, TsgColorKind::RGB);
  EXPECT_EQ(ColorCADToValue(black), 0x000000);
}

TEST(ColorValue, EqualityAcrossKinds) {
  EXPECT_TRUE(ColorsEqual(TsgColorCAD::FromIndex(1), TsgColorCAD::FromRGB(Rgb(0xFF0000))));
  // Index 10 has the same red as index 1, so equality compares the resulting colours and not the
  // indexes.
  EXPECT_TRUE(ColorsEqual(TsgColorCAD::FromRGB(Rgb(0xFF0000)), TsgColorCAD::FromIndex(10)));
  EXPECT_FALSE(ColorsEqual(TsgColorCAD::FromIndex(1), TsgColorCAD::FromRGB(Rgb(0xFE0000))));
  // "By layer" is a special code, not a colour, so it must not equal black.
  EXPECT_FALSE(ColorsEqual(TsgColorCAD::FromIndex(256), TsgColorCAD::FromRGB(0)));
  EXPECT_TRUE(ColorsEqual(TsgColorCAD::FromIndex(256), TsgColorCAD::FromIndex(256)));
}

}  // namespace
}  // namespace plotwright
