// Solid-model entities: regions, bodies and 3D solids. The files carry their
// shape as solid-modeller data (SAT text, or its binary form that is turned
// into text on reading). The drawing shows them as a wireframe of their
// edges: straight edges as lines, circular and elliptic edges as arcs,
// spline edges as the polyline of their curve. The
// wires are built from the text when the entity is prepared and are kept as
// the entity's sub-entities, with its layer, colour and line type.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "model/proxy.h"

namespace plotwright {

class TsgDXFACISEntity : public TsgDXFProxy {
 public:
  const char* ClassName() const override { return "TsgDXFACISEntity"; }

  // The modeller text, one line per item, in the form the files store it
  // (DXF form: characters may be encoded, a literal caret written "^ ").
  const std::vector<std::string>& SatLines() const { return satLines_; }
  void ClearSat() {
    satLines_.clear();
    wiresBuilt_ = false;
  }
  void AddSatLine(std::string line) {
    satLines_.push_back(std::move(line));
    wiresBuilt_ = false;
  }
  // Adds text that holds several lines separated by line feeds.
  void AddSatText(std::string_view text);
  // Whether the file marked its data as text (rather than binary).
  bool DataIsText() const { return dataIsText_; }
  void SetDataIsText(bool text) { dataIsText_ = text; }

  // Builds the wires on first use, then the box of the wires.
  void Prepare(TsgDXFConverter* converter) override;

 private:
  void BuildWires();

  std::vector<std::string> satLines_;
  bool dataIsText_ = true;
  bool wiresBuilt_ = false;
};

class TsgDXFRegion : public TsgDXFACISEntity {
 public:
  const char* ClassName() const override { return "TsgDXFRegion"; }
  TsgCADEntityKind Kind() const override { return ceRegion; }
};

class TsgDXFBody : public TsgDXFACISEntity {
 public:
  const char* ClassName() const override { return "TsgDXFBody"; }
  TsgCADEntityKind Kind() const override { return ceBody; }
};

class TsgDXF3dSolid : public TsgDXFACISEntity {
 public:
  const char* ClassName() const override { return "TsgDXF3dSolid"; }
  TsgCADEntityKind Kind() const override { return ce3dSolid; }
};

// --- the modeller data ---------------------------------------------------------

// The plain text of one stored line: "^ " stands for a caret, and lines of
// encoded data (every character c above the blank written as 159 - c) are
// decoded. encoded: whether the data is encoded (see SatIsEncoded).
std::string DecodeSatLine(std::string_view line, bool encoded);
// Whether stored lines are encoded: plain data begins with its version number.
bool SatIsEncoded(std::span<const std::string> lines);

// Turns binary modeller data ("ACIS BinaryFile" / "ASM BinaryFile4") into
// its text form, one line per record. Stops at the end mark, at the end of
// the bytes or at the first malformed item; answers false when the bytes do
// not start with a known header.
bool SabToSatText(std::span<const std::uint8_t> data, std::vector<std::string>& lines);

// One edge of the wireframe, in world coordinates.
struct TsgSatWire {
  std::vector<TFPoint> Points;  // 2 for a straight edge, more for arcs
};

// The edges of stored lines (any form), with the body's transform applied.
// Edges whose curve is not a straight line, an ellipse or a spline (open or
// closed; periodic ones are not read) are left out.
std::vector<TsgSatWire> SatWireframe(std::span<const std::string> lines);

}  // namespace plotwright
