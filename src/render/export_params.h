// The record of every conversion setting. It travels whole, by value, from the
// main window to the Options dialog, the batch run and the exporter; nothing in
// it is stored between runs, every start begins from kDefaultExportParams.
#pragma once

#include <cstdint>
#include <string>

namespace plotwright {

struct TsgExportParams {
  // Kept so the record has the shape other tools of the family expect; no part
  // of this program reads it.
  std::int32_t Reserved0 = 7;
  // Page size in millimetres as oriented: width > height means landscape.
  double PageWidth = 210.0;
  double PageHeight = 297.0;
  // All four page margins, millimetres.
  double Margin = 5.0;
  // 0 colour, 1 black and white, 2 grey (only the low 8 bits count).
  std::int32_t DrawMode = 0;
  // Colours are 0x00BBGGRR, red in the low byte.
  std::uint32_t BackgroundColor = 0xFFFFFF;
  std::uint32_t DefaultColor = 0x000000;
  // Width used for entities that carry no line weight.
  double DefaultLineWidth = 0.3;
  // Multiplier on entity line weights; 0 draws every stroke hairline-thin.
  double LineWeightScale = 0.0;
  bool ShowLineWeight = true;
  // Size of one device unit in PDF points: smaller is finer and bigger files.
  double Quality = 0.025;
  // 0 model, 1 every paper layout, 2 the layouts named LayoutNameExportMode,
  // 3 every layout with the model first (only the low 8 bits count).
  std::int32_t LayoutExportMode = 3;
  std::string LayoutNameExportMode;
  // PDF information entries, UTF-8.
  std::string Title;
  std::string Author;
  std::string Subject;
  std::string Keywords;
  // Unused by this program; kept for the record's shape.
  std::string ReservedString;
  bool ReservedFlag = false;
  // Take paper and area from each layout's own plot settings; no control sets it.
  bool UsePlotSettings = false;
  // Also draw the layers that do not plot (plot flag off, DEFPOINTS).
  bool AllLayers = false;
  // Unused by this program; kept for the record's shape.
  double ReservedValue = 40.0;
  std::int32_t ReservedInt = 1;

  // Plot-style table applied to colours and widths: empty for none, a .ctb or
  // .stb file, or "auto" for the table each layout names (found beside the
  // drawing or on the font search path).
  std::string PlotStyleTable;
  // Each layer as an optional content group a PDF viewer can switch.
  bool PdfLayers = false;
  // Every drawn text also as invisible text, for search, selection and copy.
  bool SearchableText = false;

  friend bool operator==(const TsgExportParams&, const TsgExportParams&) = default;
};

// The constant defaults: A4 portrait. The desktop window swaps the page sides
// at first show, so a fresh start converts to A4 landscape.
inline const TsgExportParams kDefaultExportParams{};

}  // namespace plotwright
