// Multi-line text: an insert of an internal block of single-line text runs,
// underline/overline and stack bars and optional frames, built by the format
// code parser and laid out in lines.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "model/curves.h"
#include "model/inserts.h"
#include "model/texts.h"

namespace plotwright {

class TsgDXFBlock;
class TsgDXFStyle;

// Background mask flags of multi-line text.
inline constexpr std::uint32_t kMTextBackgroundFill = 0x01;   // filled in BackgroundColor
inline constexpr std::uint32_t kMTextBackgroundPage = 0x02;   // filled in the page colour
inline constexpr std::uint32_t kMTextBackgroundFrame = 0x10;  // a frame around the text

// Columns of multi-line text. Files store them in two forms: the record's own
// column groups, where every further column is a record of its own (linked
// records, Linked true: this record lays out its own text as one column), and
// the column data of the record's embedded object, where one record holds the
// whole text and flows it from column to column.
struct TsgMTextColumns {
  std::uint8_t Type = 0;  // 0 none, 1 static, 2 dynamic
  int Count = 0;          // static: the number of columns
  double Width = 0.0;     // width of each column
  double Gutter = 0.0;    // space between columns
  bool AutoHeight = true;
  bool FlowReversed = false;
  std::vector<double> Heights;  // dynamic with manual heights: one per column
  bool Linked = false;
};

class TsgDXFMText : public TsgDXFInsert {
 public:
  TsgDXFMText();
  ~TsgDXFMText() override;
  const char* ClassName() const override { return "TsgDXFMText"; }
  TsgCADEntityKind Kind() const override { return ceMText; }

  // 1..9 top-left ... bottom-right (row-major), 10 middle of the first line.
  std::uint8_t AttachmentPoint() const { return attachment_; }
  void SetAttachmentPoint(std::uint8_t a) { attachment_ = a; }
  double Height() const { return height_; }
  void SetHeight(double h) { height_ = h; }
  std::uint8_t WrapMode() const { return wrapMode_; }
  void SetWrapMode(std::uint8_t m) { wrapMode_ = m; }
  double LineSpacingFactor() const { return lineSpacingFactor_; }
  void SetLineSpacingFactor(double f) { lineSpacingFactor_ = static_cast<float>(f); }
  // 2: exact spacing (independent of the runs' heights).
  std::uint8_t LineSpacingStyle() const { return lineSpacingStyle_; }
  void SetLineSpacingStyle(std::uint8_t s) { lineSpacingStyle_ = s; }
  // Text direction; UnsetPoint when the rotation decides.
  const TFPoint& XDirection() const { return xDirection_; }
  void SetXDirection(const TFPoint& d) { xDirection_ = d; }
  // Reference rectangle width; 0: no wrapping.
  double RectWidth() const { return rectWidth_; }
  void SetRectWidth(double w) { rectWidth_ = static_cast<float>(w); }
  TsgDXFStyle* Style() const;
  void SetStyle(TsgDXFStyle* style);
  void SetStyleLink(TsgLinkObject link);
  const std::string& TextValue() const { return textValue_; }
  void SetTextValue(std::string_view s) { textValue_.assign(s); }
  // Width factor handed to the runs (0: the style's).
  double WidthFactor() const { return widthFactor_; }
  void SetWidthFactor(double w) { widthFactor_ = w; }
  std::int32_t Background1() const { return background_[0]; }
  std::int32_t Background2() const { return background_[1]; }
  void SetBackground(std::int32_t a, std::int32_t b) { background_ = {a, b}; }
  // Background mask: kMTextBackground* flags, the fill colour, and the size
  // of the mask as a multiple of the text height around the text (1.5: half
  // a text height of border on every side).
  std::uint32_t BackgroundFlags() const { return backgroundFlags_; }
  void SetBackgroundFlags(std::uint32_t f) { backgroundFlags_ = f; }
  const TsgColorCAD& BackgroundColor() const { return backgroundColor_; }
  void SetBackgroundColor(const TsgColorCAD& c) { backgroundColor_ = c; }
  double BackgroundScale() const { return backgroundScale_; }
  void SetBackgroundScale(double s) { backgroundScale_ = s; }
  // Height of the text's frame as the file defines it (0: as laid out);
  // columns without their own heights break at it.
  double DefinedHeight() const { return definedHeight_; }
  void SetDefinedHeight(double h) { definedHeight_ = h; }
  // Width of the laid-out text as the file recorded it (0: not recorded).
  double ExtentsWidth() const { return extentsWidth_; }
  void SetExtentsWidth(double w) { extentsWidth_ = w; }
  const TsgMTextColumns& Columns() const { return columns_; }
  void SetColumns(TsgMTextColumns c) { columns_ = std::move(c); }
  // A text of a table cell (read inside a table block).
  bool TableCell() const { return tableCell_; }
  void SetTableCell(bool on) { tableCell_ = on; }

  // The internal block holding the runs (never part of BLOCKS).
  TsgDXFBlock* InternalBlock() const { return internal_.get(); }
  // Content width and height of the last parse, in text units.
  double ContentWidth() const { return contentWidth_; }
  double ContentHeight() const { return contentHeight_; }

  // Builds the internal block from TextValue. With frames, every line gets a
  // closed rectangle in frameColor, prepared and added to frames rather than
  // to the block. False when the text yields nothing.
  bool Parse(TsgDXFConverter* converter, std::vector<TsgEntityPtr>* frames = nullptr,
             double frameMargin = 0.0, TsgColorCAD frameColor = TsgColorCAD::FromIndex(clByLayer));
  void Prepare(TsgDXFConverter* converter) override;
  void ResolveReferences(TsgDXFConverter* converter) override;
  void Assign(const TsgDXFEntity& source) override;

 private:
  std::uint8_t attachment_ = 1;
  double height_ = 0.0;
  std::uint8_t wrapMode_ = 0;
  float lineSpacingFactor_ = 1.0f;
  std::uint8_t lineSpacingStyle_ = 1;
  TFPoint xDirection_ = UnsetPoint;
  float rectWidth_ = 0.0f;
  TsgTableItem style_;
  std::string textValue_;
  double widthFactor_ = 0.0;
  std::array<std::int32_t, 2> background_{0, 0};
  bool tableCell_ = false;
  std::uint32_t backgroundFlags_ = 0;
  TsgColorCAD backgroundColor_ = TsgColorCAD::FromIndex(clByLayer);
  double backgroundScale_ = 1.5;
  double definedHeight_ = 0.0;
  double extentsWidth_ = 0.0;
  TsgMTextColumns columns_;
  std::unique_ptr<TsgDXFBlock> internal_;
  double contentWidth_ = 0.0;
  double contentHeight_ = 0.0;
  TFRect runsBox_ = EmptyBox;  // the runs without the background mask
};

// The background mask of a multi-line text: a filled rectangle behind its
// runs, in its own colour or (PageBackground) in the colour of the page.
class TsgMTextMask : public TsgDXFSolid {
 public:
  const char* ClassName() const override { return "TsgMTextMask"; }
  bool PageBackground() const { return pageBackground_; }
  void SetPageBackground(bool on) { pageBackground_ = on; }

 private:
  bool pageBackground_ = false;
};

// One formatted piece of multi-line text as the parser produces it.
struct TsgMTextRun {
  enum Kind : std::uint8_t {
    rkText = 0,
    rkStack = 1,
    rkTab = 2,
    rkLineBreak = 3,
    rkParagraph = 4,
    rkColumn = 5  // a new paragraph at the top of the next column
  };
  Kind RunKind = rkText;
  std::string Text;  // bytes with \U+ escapes kept (decoded by the run text)
  // Stacked text: upper and lower part and the separator ('/', '#', '^').
  std::string Upper;
  std::string Lower;
  char StackKind = 0;
  // Format in effect.
  double Height = 0.0;
  double WidthFactor = 1.0;
  double ObliqueAngle = 0.0;
  std::uint8_t VAlign = 3;  // 3 top, 4 middle, 5 bottom
  double Lift = 0.0;        // upward move from \H and \$
  bool HasColor = false;
  TsgColorCAD Color = TsgColorCAD::FromIndex(clByLayer);
  std::string Font;  // "" : the style's; SHX with ".shx"; otherwise a face
  bool TrueType = false;
  std::uint8_t FontStyle = 0;  // kFontBold | kFontItalic
  bool Underline = false;
  bool Overline = false;
  bool StrikeThrough = false;
  double XPosition = -1.0;      // >= 0: start the run at this x (\$)
  std::uint32_t Paragraph = 0;  // index into TsgMTextParser::Paragraphs
};

// Paragraph settings of "\p", in units of the text height.
struct TsgMTextParagraph {
  double Indent = 0.0;  // first line, from the left margin
  double LeftMargin = 0.0;
  double RightMargin = 0.0;
  std::vector<double> Tabs;
  // 'l', 'r', 'c', 'j' (justified), 'd' (distributed); 0: by the attachment.
  char Align = 0;
};

// Cuts a multi-line text string into runs. The string is taken after the
// storing replacements. Format codes change the run format; "{" and "}" keep
// a stack of formats.
class TsgMTextParser {
 public:
  TsgMTextParser(double height, double widthFactor, bool shxDefault);
  // Appends the runs of text to Runs (cleared first).
  void Parse(std::string_view text);

  std::vector<TsgMTextRun> Runs;
  // One record per paragraph; runs name theirs by index.
  std::vector<TsgMTextParagraph> Paragraphs{1};

 private:
  void ReadParagraphCode(std::string_view arg);
  void Flush();
  void NewRun(TsgMTextRun::Kind kind);
  bool ReadCode(std::string_view text, std::size_t& i);
  TsgMTextRun current_;
  std::vector<TsgMTextRun> stack_;
  bool shxDefault_ = true;
};

}  // namespace plotwright
