// Dash pattern of a line type: the elements read from the file and the
// entries prepared from them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kernel/geometry_types.h"
#include "model/entity.h"

namespace plotwright {

class TsgDXFConverter;

// Element flags.
inline constexpr std::uint8_t kLTypeAbsoluteRotation = 0x01;
inline constexpr std::uint8_t kLTypeText = 0x02;
inline constexpr std::uint8_t kLTypeShape = 0x04;

struct TsgLTypeElement {
  std::uint8_t Flags = 0;
  double Dash = 0.0;  // > 0 pen down, < 0 gap, 0 dot
  double Scale = 0.0;
  double Rotation = 0.0;  // degrees
  double XOffset = 0.0;
  double YOffset = 0.0;
  std::string Text;
  std::uint16_t ShapeNumber = 0;
  // Text style of a text or shape element (counted reference), or a link
  // until the reader resolves it.
  std::shared_ptr<TsgTableItem> Style;
};

// Prepared entry kinds (plus 4 when the element's rotation is absolute).
inline constexpr std::uint8_t kLinesEntryDash = 0;
inline constexpr std::uint8_t kLinesEntryShx = 1;
inline constexpr std::uint8_t kLinesEntryTrueType = 2;
inline constexpr std::uint8_t kLinesEntryAbsolute = 4;

struct TsgLinesEntry {
  std::uint8_t Kind = kLinesEntryDash;
  // Polylines in pattern units (geometry entries).
  std::vector<std::vector<TFPoint>> Geometry;
  double Length = 0.0;  // dash length, or the element rotation
};

class TsgLines {
 public:
  TsgLines() = default;
  TsgLines(const TsgLines& other);
  TsgLines& operator=(const TsgLines& other);

  int ElementCount() const { return static_cast<int>(elements_.size()); }
  // nullptr outside 0..ElementCount-1.
  TsgLTypeElement* Element(int index);
  const TsgLTypeElement* Element(int index) const;
  void AddElement(TsgLTypeElement element) { elements_.push_back(std::move(element)); }
  void Clear();
  // Replaces the elements by plain dashes.
  void SetDashes(const std::vector<double>& dashes);

  double Scale() const { return scale_; }
  // |s|, and 1.0 when that is below 1e-6.
  void SetScale(double s);
  double PatternLength() const { return patternLength_; }
  double Extent() const { return extent_; }
  bool PolylineMode() const { return polylineMode_ != 0; }
  void SetPolylineMode(bool on) { polylineMode_ = on ? 1 : 0; }
  bool FitMode() const { return fitMode_ != 0; }
  void SetFitMode(bool on) { fitMode_ = on ? 1 : 0; }

  const std::vector<TsgLinesEntry>& Entries() const { return entries_; }
  // Builds the prepared entries: a dash entry for every dash, gap and dot;
  // for text and shape elements the polylines of the text or shape, placed
  // at the element's offsets with its height and rotation (pattern units).
  void Prepare(TsgDXFConverter* converter);
  // Drops every prepared entry: the line is continuous.
  void MakeContinuous();
  // True when the length is 0, the count is 0, the pattern length is 0, the
  // count exceeds the repetition limit, or nothing is prepared.
  bool IsContinuous(double count, double length) const;
  // No pattern at all (continuous in every case).
  bool IsSolid() const { return entries_.empty() || patternLength_ == 0.0; }
  bool IsDotPattern() const;

  // Turns a text or shape element into geometry (false when it produced
  // nothing). The built-in builder lays the element out with the drawing's
  // fonts; tests may install another (nullptr restores the built-in one).
  using ElementGeometryBuilder = bool (*)(TsgDXFConverter* converter,
                                          const TsgLTypeElement& element, TsgLinesEntry& entry,
                                          TFRect& box);
  static void SetElementGeometryBuilder(ElementGeometryBuilder builder);

  static constexpr int kMaxRepetitions = 8000;

 private:
  std::vector<TsgLTypeElement> elements_;
  std::uint8_t polylineMode_ = 0;
  std::uint8_t fitMode_ = 0;
  double extent_ = 0.0;
  double patternLength_ = 0.0;
  double scale_ = 1.0;
  std::vector<TsgLinesEntry> entries_;
};

}  // namespace plotwright
