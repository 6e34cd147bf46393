// TsgSHXFont: one compiled shape file (SHX) — a shapes file (text font or
// shape library), a big font (double-byte characters) or a unifont (16-bit
// character codes). The file is read whole into memory on Load; each glyph's
// byte code is interpreted into a list of pen points on first use and cached
// per writing direction.
//
// Coordinates are font units: a capital letter is Above() units high. A text
// of height h draws a glyph by scaling its points by h / Above().
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace plotwright {

// One point of a glyph or string outline. The segment from the previous point
// to this one is straight (Bulge 0) or a circular arc with Bulge = tan of a
// quarter of its included angle, positive counter-clockwise. PenDown 0 means
// "move to this point" (nothing is drawn into it).
struct TsgSHXPenPoint {
  double x = 0.0;
  double y = 0.0;
  double Bulge = 0.0;
  std::uint8_t PenDown = 0;

  friend constexpr bool operator==(const TsgSHXPenPoint&, const TsgSHXPenPoint&) = default;
};

using TsgSHXPenPoints = std::vector<TsgSHXPenPoint>;

enum TsgSHXKind : std::uint8_t {
  shxShapes = 0,     // text font or shape library ("AutoCAD-86 shapes 1.x")
  shxBigFont = 1,    // "AutoCAD-86 bigfont 1.0"
  shxUnifont = 2,    // "AutoCAD-86 unifont 1.0"
  shxNotLoaded = 3,  // not loaded yet, or the load failed
};

// The interpreted form of one glyph in one writing direction.
struct TsgSHXGlyph {
  TsgSHXPenPoints Points;  // first point is a move to (0, 0)
  double AdvanceX = 0.0;   // pen movement in font units
  double AdvanceY = 0.0;
  double ScaleFactor = 1.0;  // net scale change (codes 3/4 not undone)
  // Box of the pen-down geometry; all 0 when the glyph draws nothing.
  double MinX = 0.0;
  double MaxX = 0.0;
  double MinY = 0.0;
  double MaxY = 0.0;
};

// One directory entry of a font file.
struct TsgSHXRecord {
  std::uint16_t Number = 0;  // character code; 0 = font information
  std::uint16_t Length = 0;  // byte length of the definition
  std::string Name;          // leading name of the definition (upper case in shape libraries)
  std::uint32_t Offset = 0;  // file offset of the definition
  // Built glyphs per direction (nullptr until first use). Interpretation
  // state: 0 not tried, 1 built, 2 failed (not drawable).
  std::unique_ptr<TsgSHXGlyph> Horizontal;
  std::unique_ptr<TsgSHXGlyph> Vertical;
  std::uint8_t HorizontalState = 0;
  std::uint8_t VerticalState = 0;
};

class TsgSHXFont {
 public:
  // Files larger than this are refused (no real SHX file comes near it).
  static constexpr std::size_t kMaxFileSize = 64u << 20;

  explicit TsgSHXFont(std::string fileName = {});
  ~TsgSHXFont();
  TsgSHXFont(const TsgSHXFont&) = delete;
  TsgSHXFont& operator=(const TsgSHXFont&) = delete;

  // Reads the file named at creation: checks the signature and reads the
  // directory. False when the file is missing, unreadable or its directory
  // is malformed; the font then stays shxNotLoaded. A file with an unknown
  // signature loads as a shapes file without records.
  bool Load();
  // The same from bytes in memory (copied); the file name is kept for
  // messages and lookups only.
  bool LoadFromMemory(std::span<const std::uint8_t> bytes);

  const std::string& FileName() const { return fileName_; }
  TsgSHXKind Kind() const { return kind_; }
  bool IsLoaded() const { return kind_ != shxNotLoaded; }
  bool IsUnifont() const { return kind_ == shxUnifont; }
  bool IsBigFont() const { return kind_ == shxBigFont; }
  // A shapes file without a font-information shape: a library of named shapes.
  bool IsShapeFile() const { return shapeFile_; }
  int Count() const { return static_cast<int>(records_.size()); }
  double Above() const { return above_; }
  double Below() const { return below_; }
  std::uint8_t Modes() const { return modes_; }
  // Fonts whose modes byte is 2 have vertical forms.
  bool HasVerticalMode() const { return modes_ == 2; }
  std::uint8_t Encoding() const { return encoding_; }  // unifont only
  std::uint8_t Type() const { return type_; }          // unifont only
  bool IsExtendedBigFont() const { return extended_; }
  std::uint8_t ExtendedHeight() const { return extHeight_; }
  std::uint8_t ExtendedWidth() const { return extWidth_; }
  const std::vector<std::pair<std::uint16_t, std::uint16_t>>& EscapeRanges() const {
    return escapeRanges_;
  }
  // True when lead is the first byte of a double-byte character of this big font.
  bool IsLeadByte(std::uint8_t lead) const;

  const std::vector<TsgSHXRecord>& Records() const { return records_; }
  // Record of a character code (nullptr when absent; code 0 never exists).
  const TsgSHXRecord* FindRecord(std::uint32_t code) const;
  // Shape number of a named shape (case-insensitive), 0 when absent.
  std::uint16_t FindShapeByName(std::string_view name) const;
  bool HasGlyph(std::uint32_t code) const { return FindRecord(code) != nullptr; }

  // The interpreted glyph of a code, built on first use and cached; nullptr
  // when the code is absent or its definition cannot be interpreted (a
  // broken subshape reference, a loop, a runaway definition).
  const TsgSHXGlyph* Glyph(std::uint32_t code, bool vertical);

 private:
  friend class TsgSHXInterpreter;
  bool Parse();
  bool ParseShapes();
  bool ParseBigFont();
  bool ParseUnifont();
  void ReadInfo(const TsgSHXRecord& rec, bool unifont);
  TsgSHXRecord* MutableRecord(std::uint32_t code);
  std::span<const std::uint8_t> Definition(const TsgSHXRecord& rec) const;
  void Reset();

  std::string fileName_;
  std::vector<std::uint8_t> data_;
  TsgSHXKind kind_ = shxNotLoaded;
  bool shapeFile_ = false;
  double above_ = 0.0;
  double below_ = 0.0;
  std::uint8_t modes_ = 0;
  std::uint8_t encoding_ = 0;
  std::uint8_t type_ = 0;
  bool extended_ = false;
  std::uint8_t extHeight_ = 0;
  std::uint8_t extWidth_ = 0;
  std::vector<std::pair<std::uint16_t, std::uint16_t>> escapeRanges_;
  std::vector<TsgSHXRecord> records_;
  // Shapes files: code 1..255 -> record index (kNoRecord = none); numbers
  // above 255 (shape libraries) through wideIndex_, sorted by number.
  static constexpr std::uint16_t kNoRecord = 0xFFFF;
  std::uint16_t index_[256];
  std::vector<std::uint32_t> wideIndex_;
  std::size_t cachedPoints_ = 0;  // points held by all built glyphs
};

}  // namespace plotwright
