// Plot settings of a layout (and of named page setups in OBJECTS): paper,
// margins, scale and rotation, and the rectangles derived from them.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "model/entity.h"

namespace plotwright {

struct TsgPlotSettingsData {
  std::string PageSetupName;
  std::string PlotDeviceName = "none_device";
  std::uint16_t PlotLayoutFlags = 688;
  // 0 inches, otherwise millimetres.
  std::uint8_t PaperUnits = 1;
  // Paper units per ScaleDenominator drawing units.
  double ScaleNumerator = 1.0;
  double ScaleDenominator = 1.0;
  std::string PaperSizeName;
  std::string PlotViewName;
  // Printable-area margins left, bottom, right, top (millimetres).
  std::array<double, 4> Margins{0, 0, 0, 0};
  // Width, height (millimetres).
  std::array<double, 2> PaperSize{0, 0};
  std::array<double, 2> PlotOrigin{0, 0};
  // Two corners.
  std::array<double, 4> PlotWindow{0, 0, 0, 0};
  // 0, 1 = 90 degrees, 2 = 180 degrees, 3 = 270 degrees.
  std::uint8_t PlotRotation = 0;
  std::string StyleSheet;
  // Copied with the record, not interpreted here.
  std::int16_t PlotType = 0;
  std::int16_t StandardScaleType = 0;
  double ScaleFactor = 1.0;
  std::array<double, 2> PaperImageOrigin{0, 0};
  std::int16_t ShadePlotMode = 0;
  std::int16_t ShadePlotResolution = 0;
  std::int16_t ShadePlotDpi = 0;
};

class TsgDXFPlotSettings : public TsgDXFOwneredItem {
 public:
  const char* ClassName() const override { return "TsgDXFPlotSettings"; }

  TsgPlotSettingsData& Data() { return data_; }
  const TsgPlotSettingsData& Data() const { return data_; }
  void SetData(const TsgPlotSettingsData& data) { data_ = data; }

  // Drawing units per paper millimetre; 1 when the numerator is 0.
  double PlotScale() const;
  // The margins rotated with the paper and scaled to drawing units, as
  // Left, Bottom, Right, Top.
  TF2DRect PrintableArea() const;
  // The printable part of the paper in drawing units.
  TF2DRect PaperRect() const;
  void Assign(const TsgDXFEntity& source) override;

 private:
  TsgPlotSettingsData data_;
};

}  // namespace plotwright
