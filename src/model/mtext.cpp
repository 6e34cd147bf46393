/*
 * Turns formatted multi-line text with inline backslash codes into a block of single-line texts
 * and lines, plus the matrix that places it. The parser walks the string once with a current
 * format: text gathers in it, and a format change closes the run gathered so far. Parse of the
 * text entity then breaks the runs into lines, stacks the lines into columns, aligns them and
 * fills the block the entity owns, with y = 0 at the top and y falling downward. Prepare calls
 * Parse first, because the base point and the matrix depend on the content sizes and the box of
 * the runs that Parse leaves behind.
 */
#include "model/mtext.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "kernel/geometry.h"
#include "model/blocks.h"
#include "model/converter.h"
#include "model/curves.h"
#include "model/styles.h"
#include "model/tables.h"

namespace plotwright {

namespace {

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool EndsWithNoCase(std::string_view s, std::string_view suffix) {
  if (s.size() < suffix.size()) return false;
  for (std::size_t i = 0; i < suffix.size(); ++i)
    if (LowerAscii(s[s.size() - suffix.size() + i]) != LowerAscii(suffix[i])) return false;
  return true;
}

// A dot counts only after the last slash or backslash, so "fonts.d/romans" has no extension while
// "fonts/romans.shx" has one.
bool HasExtension(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  const std::size_t slash = name.find_last_of("\\/");
  return dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash);
}

// A leading decimal number of s (optional sign, fraction, exponent).
bool ReadNumber(std::string_view s, double& value) {
  std::size_t start = 0;
  while (start < s.size() && s[start] == ' ') ++start;
  // std::from_chars takes a minus sign but no plus sign, so a leading plus is skipped by hand.
  if (start < s.size() && s[start] == '+') ++start;
  const char* b = s.data() + start;
  const char* e = s.data() + s.size();
  auto [ptr, ec] = std::from_chars(b, e, value);
  // Text after the number is ignored, so "12abc" reads as 12. from_chars also accepts "inf" and
  // "nan", and the isfinite test turns those away. Use value only when the result is true, since a
  // rejected infinity has already been written to it.
  return ec == std::errc() && ptr != b && std::isfinite(value);
}

// Brings an oblique angle into the range from 0 up to 180 degrees: -15 becomes 165 and 190 becomes
// 10. An angle of exactly 90 would lay the letters flat, so it becomes 0.
double StoredOblique(double a) {
  double v = a - 180.0 * std::floor(a / 180.0);
  return v == 90.0 ? 0.0 : v;
}

// Only x and y decide; z is not looked at.
bool IsUnset(const TFPoint& p) { return p.x == UnsetPoint.x && p.y == UnsetPoint.y; }

// Height of the upper and lower part of a stacked fraction, as a share of the run's height.
constexpr double kStackScale = 0.7;
// Applied to indents, margins and tab stops as they are read. The stored values are in units of
// the text height, and the layout multiplies them by it.
constexpr double kParagraphScale = 0.999963199872;

}  // namespace

// ---------------------------------------------------------------------------
// Parser

TsgMTextParser::TsgMTextParser(double height, double widthFactor, bool shxDefault)
    : shxDefault_(shxDefault) {
  current_.Height = height;
  current_.WidthFactor = widthFactor;
}

// Closes the gathered text as a run and keeps the format for what follows. With no text nothing is
// added, so several format codes in a row leave no empty runs. It has to run before a format field
// changes; otherwise text already gathered would take on the new format.
void TsgMTextParser::Flush() {
  if (current_.Text.empty()) return;
  Runs.push_back(current_);
  current_.Text.clear();
  current_.RunKind = TsgMTextRun::rkText;
  current_.Lift = 0.0;
  current_.XPosition = -1.0;
}

// Adds a marker run without text (tab, line break, paragraph or column break). The gathered text
// is flushed first, so that the marker lands behind it.
void TsgMTextParser::NewRun(TsgMTextRun::Kind kind) {
  Flush();
  if (kind == TsgMTextRun::rkParagraph || kind == TsgMTextRun::rkColumn) {
    // A new paragraph keeps the settings of the one before it.
    Paragraphs.push_back(Paragraphs.back());
    // Set before the copy below is taken: the marker run itself must carry the index of the new
    // paragraph, because the layout reads it from there when it starts the line.
    current_.Paragraph = static_cast<std::uint32_t>(Paragraphs.size() - 1);
  }
  TsgMTextRun r = current_;
  r.RunKind = kind;
  r.Text.clear();
  Runs.push_back(std::move(r));
}

// Reads the code after the backslash at text[i]; i ends after the code.
bool TsgMTextParser::ReadCode(std::string_view text, std::size_t& i) {
  const std::size_t start = i;  // at the backslash
  // A backslash at the very end of the text has no code letter and stays as a character.
  if (i + 1 >= text.size()) {
    current_.Text.push_back('\\');
    ++i;
    return true;
  }
  const char code = text[i + 1];
  std::size_t j = i + 2;
  // Argument up to ";" (npos when there is none).
  auto argument = [&](std::string_view& arg) {
    // j moves past the semicolon only when one is found. Without it the code falls out of the
    // switch and its backslash becomes literal text. A code with a semicolon but an unreadable
    // value is consumed and changes nothing.
    const std::size_t semi = text.find(';', j);
    if (semi == std::string_view::npos) return false;
    arg = text.substr(j, semi - j);
    j = semi + 1;
    return true;
  };
  std::string_view arg;
  switch (code) {
    case 'P':
      NewRun(TsgMTextRun::rkParagraph);
      i = j;
      return true;
    // A column break: the text after it starts a new paragraph at the top of
    // the next column (or below, when the text has no columns).
    case 'N':
      NewRun(TsgMTextRun::rkColumn);
      i = j;
      return true;
    case '~':
      current_.Text.push_back(' ');
      i = j;
      return true;
    case '\\':
    case '{':
    case '}':
      current_.Text.push_back(code);
      i = j;
      return true;
    case 'A':
      if (argument(arg)) {
        double v = 0;
        if (ReadNumber(arg, v) && v >= 0 && v <= 2) {
          Flush();
          // Stores 3, 4 or 5 for the values 0, 1 and 2. The layout leaves 3 on the baseline,
          // centres 4 in the line's height and lifts 5 to its top. A fraction is cut off, so 1.5
          // counts as 1.
          current_.VAlign = static_cast<std::uint8_t>(3 + static_cast<int>(v));
        }
        i = j;
        return true;
      }
      break;
    case 'C':
    case 'c':
      if (argument(arg)) {
        double v = 0;
        if (ReadNumber(arg, v)) {
          Flush();
          current_.HasColor = true;
          // The value is clamped before the conversion to an integer, because converting a double
          // outside the integer's range is undefined. "\C300;" therefore gives index 257.
          if (code == 'C')
            current_.Color = TsgColorCAD::FromIndex(static_cast<int>(std::clamp(v, 0.0, 257.0)));
          else
            current_.Color =
                TsgColorCAD::FromRGB(static_cast<std::uint32_t>(std::clamp(v, 0.0, 16777215.0)));
        }
        i = j;
        return true;
      }
      break;
    case 'F':
    case 'f':
      if (argument(arg)) {
        Flush();
        std::string_view name = arg;
        std::string_view options;
        if (const std::size_t bar = arg.find('|'); bar != std::string_view::npos) {
          name = arg.substr(0, bar);
          // The options keep their leading bar, since the loop below recognises an option by the
          // bar in front of its letter.
          options = arg.substr(bar);
        }
        current_.FontStyle = 0;
        std::string font(name);
        if (font.find("\\U+") != std::string::npos || font.find("\\u+") != std::string::npos)
          font = code == 'F' ? "simplex.shx" : "Arial";
        // A name is an SHX font when it ends in ".shx", or when it comes with "F" and has no
        // extension: "\Fromans;" becomes "romans.shx" and "\Farial.ttf;" stays a TrueType name.
        // After the next line a run that is not TrueType has a font name ending in ".shx", and
        // Builder::Setup relies on that when it cuts four characters off.
        const bool shx = EndsWithNoCase(font, ".shx") || (code == 'F' && !HasExtension(font));
        if (shx && !EndsWithNoCase(font, ".shx")) font += ".shx";
        current_.Font = font;
        current_.TrueType = !shx;
        // Options: |b1 |i1 |c<charset> |p<pitch>.
        std::size_t k = 0;
        // Only b and i have an effect, and only when followed by "1". With "|b1|i0|c0", bold is
        // set at the first bar. k then stops on the "1", which is stepped over up to the next bar,
        // and "i0" sets nothing.
        while (k < options.size()) {
          if (options[k] != '|' || k + 1 >= options.size()) {
            ++k;
            continue;
          }
          const char o = LowerAscii(options[k + 1]);
          const bool on = k + 2 < options.size() && options[k + 2] == '1';
          if (o == 'b' && on) current_.FontStyle |= kFontBold;
          if (o == 'i' && on) current_.FontStyle |= kFontItalic;
          k += 2;
        }
        // Italic on an SHX run is produced by slanting the letters 15 degrees.
        if (!current_.TrueType && (current_.FontStyle & kFontItalic)) current_.ObliqueAngle = 15.0;
        i = j;
        return true;
      }
      break;
    case 'H':
    case 'W':
      if (argument(arg)) {
        // A positive number, or with a trailing "x" a multiple of the value
        // in effect; an unreadable one keeps it.
        double v = 0;
        const bool relative = !arg.empty() && (arg.back() == 'x' || arg.back() == 'X');
        if (relative) arg.remove_suffix(1);
        if (ReadNumber(arg, v) && v > 0) {
          Flush();
          // A reference to the field in effect, so relative values build on each other: at height
          // 2.5, "\H0.7x;" gives 1.75 and a second one gives 1.225, while "\H3;" sets 3 outright.
          double& value = code == 'H' ? current_.Height : current_.WidthFactor;
          value = relative ? v * value : v;
        }
        i = j;
        return true;
      }
      break;
    case 'Q':
      if (argument(arg)) {
        double v = 0;
        if (ReadNumber(arg, v)) {
          Flush();
          // Angles beyond 85 degrees either way are first reduced by whole turns: 350 becomes -10,
          // which StoredOblique then stores as 170.
          if (v < -85.0 || v > 85.0) v -= 360.0 * std::round(v / 360.0);
          current_.ObliqueAngle = StoredOblique(v);
        }
        i = j;
        return true;
      }
      break;
    case 'T':
      // The argument is taken out of the text and has no effect on the runs.
      if (argument(arg)) {
        i = j;
        return true;
      }
      break;
    case 'L':
    case 'l':
      Flush();
      current_.Underline = code == 'L';
      i = j;
      return true;
    case 'O':
    case 'o':
      Flush();
      current_.Overline = code == 'O';
      i = j;
      return true;
    case 'K':
    case 'k':
      Flush();
      current_.StrikeThrough = code == 'K';
      i = j;
      return true;
    case 'S': {
      const std::size_t semi = text.find(';', j);
      if (semi != std::string_view::npos) {
        std::string_view body = text.substr(j, semi - j);
        std::size_t sep = std::string_view::npos;
        for (std::size_t k = 0; k < body.size(); ++k) {
          // A backslash protects the character after it, so an escaped "/", "#" or "^" belongs to
          // the upper text and does not split the fraction. The backslash itself stays in the
          // stored text.
          if (body[k] == '\\' && k + 1 < body.size()) {
            ++k;
            continue;
          }
          if (body[k] == '/' || body[k] == '#' || body[k] == '^') {
            sep = k;
            break;
          }
        }
        // "\S1/2;" gives Upper "1", Lower "2" and StackKind "/". The layout draws a bar for "/", a
        // slanted line for "#" and no line for "^". Without a separator the code is not a stack
        // and its backslash becomes literal.
        if (sep != std::string_view::npos) {
          Flush();
          TsgMTextRun r = current_;
          r.RunKind = TsgMTextRun::rkStack;
          r.Text.clear();
          r.Upper.assign(body.substr(0, sep));
          r.Lower.assign(body.substr(sep + 1));
          r.StackKind = body[sep];
          Runs.push_back(std::move(r));
          i = semi + 1;
          return true;
        }
      }
      break;
    }
    case 'U':
    case 'u':
    case 'M':
    case 'm':
      if (j < text.size() && text[j] == '+') {
        // Kept for the run text, which decodes it.
        const std::size_t n = (code == 'U' || code == 'u') ? 4 : 5;
        // The whole escape is copied, backslash included: for "\U+2205" that is seven characters.
        // The end is limited to the text length, so an escape cut short is copied as far as it
        // goes.
        const std::size_t end = std::min(text.size(), j + 1 + n);
        current_.Text.append(text.substr(i, end - i));
        i = end;
        return true;
      }
      break;
    case 'p':
      if (argument(arg)) {
        Flush();
        ReadParagraphCode(arg);
        i = j;
        return true;
      }
      break;
    case '$':
      i = j;
      return true;
    default:
      break;
  }
  // Not a code: a literal backslash, the letter is read again.
  (void)start;
  // Only the backslash is consumed. Parse goes on at the letter and treats it like other text, so
  // an unknown code shows up as written.
  current_.Text.push_back('\\');
  i = start + 1;
  return true;
}

// "\p" items, comma separated: "x" (extended form, no value), "i" first-line
// indent, "l" left and "r" right margin, "q" alignment (l, r, c, j, d), "t" tab
// stops (numbers that follow, each with an optional l/r/c/d kind), "s..." and
// other items skipped to the next comma. "*" instead of a value restores the
// default; a "t" without numbers clears the tab stops. The settings hold for
// the current paragraph and the ones after it.
void TsgMTextParser::ReadParagraphCode(std::string_view arg) {
  // Paragraphs has at least one entry, because Parse starts it with one and nothing removes any;
  // back() is therefore valid here. The reference holds since no paragraph is added while the
  // items are read.
  TsgMTextParagraph& p = Paragraphs.back();
  std::size_t k = 0;
  auto itemEnd = [&](std::size_t from) {
    std::size_t e = from;
    while (e < arg.size() && arg[e] != ',') ++e;
    return e;
  };
  // Writes the scaled value and returns true, or returns false so that the caller keeps the
  // setting it had.
  auto number = [&](std::size_t from, std::size_t to, double& v) {
    if (!ReadNumber(arg.substr(from, to - from), v)) return false;
    v *= kParagraphScale;
    return true;
  };
  while (k < arg.size()) {
    const char c = arg[k];
    if (c == ',' || c == 'x' || c == ' ') {
      ++k;
      continue;
    }
    const std::size_t e = itemEnd(k + 1);
    const std::string_view value = arg.substr(k + 1, e - k - 1);
    const bool reset = !value.empty() && value.front() == '*';
    double v = 0.0;
    switch (c) {
      case 'i':
        if (reset)
          p.Indent = 0.0;
        else if (number(k + 1, e, v))
          p.Indent = v;
        k = e;
        break;
      case 'l':
        if (reset)
          p.LeftMargin = 0.0;
        else if (number(k + 1, e, v))
          p.LeftMargin = v;
        k = e;
        break;
      case 'r':
        if (reset)
          p.RightMargin = 0.0;
        else if (number(k + 1, e, v))
          p.RightMargin = v;
        k = e;
        break;
      case 'q':
        if (!value.empty()) {
          const char a = LowerAscii(value.front());
          // An unknown letter, or "*", stores 0, which leaves the alignment to the attachment
          // point. An empty value keeps the previous alignment.
          p.Align = (a == 'l' || a == 'r' || a == 'c' || a == 'j' || a == 'd') ? a : 0;
        }
        k = e;
        break;
      // The list is replaced, not extended. With "t4,c8,i2" the stops are 4 and 8 (before
      // scaling); "i2" is no number, so the loop ends there and the outer loop reads it as the
      // indent. After a "t" an item such as "l2" is taken as a tab stop, not as the left margin.
      case 't': {
        // Numbers up to the next letter item.
        p.Tabs.clear();
        std::size_t n = k + 1;
        while (n < arg.size()) {
          std::size_t from = n;
          const char kindChar = LowerAscii(arg[from]);
          if (kindChar == 'l' || kindChar == 'r' || kindChar == 'c' || kindChar == 'd') ++from;
          const std::size_t to = itemEnd(from);
          if (!number(from, to, v)) break;
          // At most 15 stops are kept. Further numbers are still read, so that they are not
          // mistaken for items of their own.
          if (p.Tabs.size() < 15) p.Tabs.push_back(v);
          n = to < arg.size() ? to + 1 : to;
        }
        // n is at least k + 1 here, even when no number followed, so the outer loop moves on in
        // every case.
        k = n;
        break;
      }
      default:
        k = e;
        break;
    }
  }
}

// Splits the text into Runs and Paragraphs, starting from the format the constructor set. Bytes
// are compared as unsigned when the ends are trimmed; otherwise bytes from 0x80 up, negative where
// char is signed, would be taken for blanks and cut off. An unclosed "{" lasts to the end of the
// text, and a "}" without a partner is dropped.
void TsgMTextParser::Parse(std::string_view text) {
  Runs.clear();
  stack_.clear();
  Paragraphs.assign(1, TsgMTextParagraph{});
  current_.Paragraph = 0;
  // Surrounding blanks are not part of the text.
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ') text.remove_prefix(1);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ') text.remove_suffix(1);
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == '\\') {
      ReadCode(text, i);
      continue;
    }
    if (c == '{') {
      // Opening a group does not flush. The text gathered so far stays in current_ and carries on
      // inside the group, while the saved copy holds it as well.
      stack_.push_back(current_);
      ++i;
      continue;
    }
    if (c == '}') {
      if (!stack_.empty()) {
        Flush();
        TsgMTextRun saved = stack_.back();
        stack_.pop_back();
        // The text saved at the opening brace has already gone out as a run from inside the group.
        // In "ab{\H5;cd}ef" the copy still holds "ab", and without clearing it "ab" would appear
        // twice.
        saved.Text.clear();
        saved.Paragraph = current_.Paragraph;  // a paragraph outlives its group
        current_ = std::move(saved);
      }
      ++i;
      continue;
    }
    // A caret followed by another character, or at the end of the text, is kept as an ordinary
    // character.
    if (c == '^' && i + 1 < text.size()) {
      const char n = text[i + 1];
      if (n == 'I' || n == 'i') {
        NewRun(TsgMTextRun::rkTab);
        i += 2;
        continue;
      }
      if (n == 'J' || n == 'j') {
        NewRun(TsgMTextRun::rkLineBreak);
        i += 2;
        continue;
      }
    }
    // Binary files keep the control characters that text files write as
    // "^J" and "^I".
    if (c == '\n') {
      NewRun(TsgMTextRun::rkLineBreak);
      ++i;
      continue;
    }
    if (c == '\t') {
      NewRun(TsgMTextRun::rkTab);
      ++i;
      continue;
    }
    if (c == '\r') {
      ++i;
      continue;
    }
    current_.Text.push_back(c);
    ++i;
  }
  Flush();
}

// ---------------------------------------------------------------------------
// TsgDXFMText

TsgDXFMText::TsgDXFMText() : internal_(std::make_unique<TsgDXFBlock>()) {
  internal_->SetOwner(this);
  internal_->SetName("*MTEXT");
}

// The insert base outlives the members of this class, so it must let go of internal_ before that
// block is destroyed.
TsgDXFMText::~TsgDXFMText() { SetBlock(nullptr); }

TsgDXFStyle* TsgDXFMText::Style() const { return dynamic_cast<TsgDXFStyle*>(style_.Get()); }
void TsgDXFMText::SetStyle(TsgDXFStyle* style) { style_.Set(style); }
void TsgDXFMText::SetStyleLink(TsgLinkObject link) { style_.SetLink(std::move(link)); }

void TsgDXFMText::ResolveReferences(TsgDXFConverter* converter) {
  TsgDXFInsert::ResolveReferences(converter);
  // A link that cannot be found among the styles is cleared. Prepare falls back to STANDARD only
  // when no link is pending, so a dead link left in place would keep the text without a style.
  // Without a converter the link stays for a later call.
  if (style_.HasLink() && converter)
    if (!style_.ResolveLink(converter->SectionByKind(skStyles))) style_.Clear();
}

void TsgDXFMText::Assign(const TsgDXFEntity& source) {
  // Goes to the vertex base, past the insert's own Assign, and copies the fields one by one. The
  // generated block, the content sizes and the matrix are not copied here, so Prepare has to run
  // on the copy to build them. A source of another type gives only its base part.
  TsgDXFCustomVertex::Assign(source);
  auto* s = dynamic_cast<const TsgDXFMText*>(&source);
  if (!s) return;
  extrusion_ = s->extrusion_;
  lineWeight_ = s->lineWeight_;
  rotation_ = s->rotation_;
  scale_ = s->scale_;
  attachment_ = s->attachment_;
  height_ = s->height_;
  wrapMode_ = s->wrapMode_;
  lineSpacingFactor_ = s->lineSpacingFactor_;
  lineSpacingStyle_ = s->lineSpacingStyle_;
  xDirection_ = s->xDirection_;
  rectWidth_ = s->rectWidth_;
  style_.Set(s->style_.Get());
  textValue_ = s->textValue_;
  widthFactor_ = s->widthFactor_;
  background_ = s->background_;
  tableCell_ = s->tableCell_;
  backgroundFlags_ = s->backgroundFlags_;
  backgroundColor_ = s->backgroundColor_;
  backgroundScale_ = s->backgroundScale_;
  definedHeight_ = s->definedHeight_;
  extentsWidth_ = s->extentsWidth_;
  columns_ = s->columns_;
}

namespace {

// One placed piece of a line before it becomes an entity.
struct Piece {
  // Points into the parser's Runs. The parser must live, and its list stay unchanged, until the
  // entities have been made.
  const TsgMTextRun* Run = nullptr;
  std::string Text;
  double X = 0.0;
  double Width = 0.0;
  bool Stack = false;
  double UpperWidth = 0.0;
  double LowerWidth = 0.0;
};

// A line is filled in two steps: the breaking loop sets the pieces, widths and paragraph data, and
// the stacking loop sets the placement fields. Start, Width and Ink are x positions counted from
// the column's left edge, not lengths from Start.
struct Line {
  std::vector<Piece> Pieces;
  double Start = 0.0;  // x where the line begins (margin, and indent on a first line)
  double Width = 0.0;  // end of the line, trailing blanks included
  double Ink = 0.0;    // end of the line without trailing blanks
  double MaxHeight = 0.0;
  std::uint32_t Paragraph = 0;
  bool LastOfParagraph = false;
  bool ColumnBreak = false;  // starts at the top of the next column
  // Placement, once the lines are stacked.
  double Baseline = 0.0;
  double Tallest = 0.0;
  double ColumnX = 0.0;
  double Shift = 0.0;
  double Extra = 0.0;  // added to every gap between words (justified lines)
};

bool IsBlank(char c) { return c == ' '; }

// Widths closer than this are equal: a text that exactly fills its width
// must not break differently when the stored width differs in its last bits
// (ASCII and binary copies of one drawing, single-precision widths).
bool Exceeds(double width, double limit) { return width > limit + 1e-6 * std::fabs(limit) + 1e-9; }

// Measures and creates the entities for one Parse call. Measuring reuses a single scratch text, so
// it leaves nothing in the block.
class Builder {
 public:
  Builder(TsgDXFMText& m, TsgDXFConverter* converter, TsgDXFStyle* style)
      : m_(m), converter_(converter), style_(style) {}

  // Width at the run's format of a piece of text (drawing units).
  double Measure(const TsgMTextRun& run, std::string_view text, double height) {
    if (text.empty()) return 0.0;
    // Setup, SetText and Prepare must come in this order, since the width is read from the
    // prepared text. The text's measured width is multiplied by its width factor to get the drawn
    // width.
    Setup(scratch_, run, height);
    scratch_.SetText(text);
    scratch_.Prepare(converter_);
    return scratch_.MeasuredWidth() * scratch_.WidthFactor();
  }

  void Setup(TsgDXFText& t, const TsgMTextRun& run, double height) {
    t.SetTextFlags(0);
    t.SetStyle(style_);
    if (!run.Font.empty()) {
      std::string font = run.Font;
      // The text entity gets the bare font name. The parser made sure that the name of an SHX run
      // ends in these four characters.
      if (!run.TrueType && font.size() > 4) font.resize(font.size() - 4);  // no ".shx"
      t.SetFontName(font);
      t.SetFontStyle(run.FontStyle);
    }
    t.SetHeight(height);
    t.SetWidthFactor(run.WidthFactor);
    t.SetObliqueAngle(run.ObliqueAngle);
    // Zero for both means left-aligned on the baseline, so the point given to MakeText is the
    // start of the baseline, as the layout computes it.
    t.SetHAlign(0);
    t.SetVAlign(0);
  }

  // Descent below the baseline of "0" in the starting format.
  double Gap(const TsgMTextRun& first) {
    Setup(scratch_, first, first.Height);
    scratch_.SetText("0");
    scratch_.Prepare(converter_);
    return scratch_.Descent();
  }

  std::unique_ptr<TsgDXFText> MakeText(const TsgMTextRun& run, std::string_view text, double x,
                                       double y, double height) {
    auto t = std::make_unique<TsgDXFText>();
    t->SetOwner(m_.InternalBlock());
    Setup(*t, run, height);
    t->SetText(text);
    t->SetPoint(TFPoint{x, y, 0});
    t->SetLayer(m_.Layer());
    // A colour set by an inline code wins; otherwise the run takes the entity's own colour.
    t->SetColor(run.HasColor ? run.Color : m_.GetColor());
    t->SetBackground(m_.Background1(), m_.Background2());
    t->Prepare(converter_);
    return t;
  }

  std::unique_ptr<TsgDXFLine> MakeLine(const TsgMTextRun& run, const TFPoint& a, const TFPoint& b) {
    auto l = std::make_unique<TsgDXFLine>();
    l->SetOwner(m_.InternalBlock());
    l->SetPoint(a);
    l->SetPoint1(b);
    l->SetLayer(m_.Layer());
    l->SetColor(run.HasColor ? run.Color : m_.GetColor());
    l->Prepare(nullptr);
    return l;
  }

 private:
  TsgDXFMText& m_;
  TsgDXFConverter* converter_;
  TsgDXFStyle* style_;
  TsgDXFText scratch_;
};

}  // namespace

// Returns false, with the block left empty, when there is nothing to draw. With frames given, it
// also appends four lines around every text line that has pieces. Those lines are in the block's
// coordinates, before the matrix is applied, and belong to the caller.
bool TsgDXFMText::Parse(TsgDXFConverter* converter, std::vector<TsgEntityPtr>* frames,
                        double frameMargin, TsgColorCAD frameColor) {
  // Parse can run again on the same entity, so the earlier content and sizes go first; otherwise
  // the new runs would be added to the old ones.
  internal_->ClearChildren();
  internal_->SetLoaded(false);
  internal_->SetBox(EmptyBox);
  contentWidth_ = contentHeight_ = 0.0;
  TsgDXFStyle* style = Style();
  const double wf = widthFactor_ > 0 ? widthFactor_ : (style ? style->WidthFactor : 1.0);
  double height = height_;
  // The height comes from the entity, then from the style's fixed height, then from the height
  // last used with the style, and at last is 2.5. The negated comparison also catches a value that
  // is not a number.
  if (!(height > 0) && style) height = style->FixedHeight > 0 ? style->FixedHeight : 0.0;
  if (!(height > 0)) height = style && style->LastHeightUsed > 0 ? style->LastHeightUsed : 2.5;

  TsgMTextParser parser(height, wf, true);
  parser.Parse(ApplyStoringCodes(textValue_));
  if (parser.Runs.empty()) return false;
  const std::vector<TsgMTextParagraph>& paragraphs = parser.Paragraphs;

  Builder b(*this, converter, style);
  TsgMTextRun first;
  first.Height = height;
  first.WidthFactor = wf;
  const double gap = b.Gap(first);
  // Columns: each column is laid out at the column width; the linked form
  // keeps this record's text in one column.
  const bool columns = columns_.Type != 0 && columns_.Width > 0;
  // Only text that is not in the linked form moves on from column to column.
  const bool flow = columns && !columns_.Linked;
  // 0 means no wrapping: lines then end only at explicit breaks.
  const double limit = columns ? columns_.Width : (rectWidth_ > 0 ? rectWidth_ : 0.0);

  auto paragraph = [&](std::uint32_t index) -> const TsgMTextParagraph& {
    return paragraphs[std::min<std::size_t>(index, paragraphs.size() - 1)];
  };
  std::vector<Line> lines(1);
  double x = 0.0;
  auto startLine = [&](Line& line, bool firstOfParagraph) {
    const TsgMTextParagraph& p = paragraph(line.Paragraph);
    // Margins count in the starting text height, whatever height the runs have. With LeftMargin 2,
    // Indent -2 and height 2.5 the first line starts at 0 and the following ones at 5, a hanging
    // indent. A negative sum is raised to 0.
    x = std::max(0.0, (p.LeftMargin + (firstOfParagraph ? p.Indent : 0.0)) * height);
    line.Start = line.Width = line.Ink = x;
  };
  startLine(lines.back(), true);
  auto newLine = [&](bool newParagraph, std::uint32_t paragraphIndex, bool columnBreak) {
    lines.back().LastOfParagraph = newParagraph;
    Line next;
    // Must be read before push_back, while back() is still the old line. A wrapped line or a line
    // break stays in the same paragraph and so gets no first-line indent.
    next.Paragraph = newParagraph ? paragraphIndex : lines.back().Paragraph;
    next.ColumnBreak = columnBreak;
    lines.push_back(std::move(next));
    startLine(lines.back(), newParagraph);
  };
  auto lineLimit = [&]() {
    return limit > 0 ? limit - paragraph(lines.back().Paragraph).RightMargin * height : 0.0;
  };
  auto place = [&](const TsgMTextRun& run, std::string text, double w, double ink) {
    // Fetched afresh on each call, because newLine may have moved the lines in memory. x is the
    // cursor shared with startLine and the tab case.
    Line& line = lines.back();
    Piece p;
    p.Run = &run;
    p.Text = std::move(text);
    p.X = x;
    p.Width = w;
    line.Pieces.push_back(std::move(p));
    // Ink is taken before x advances. It leaves out trailing blanks, so that they do not disturb
    // right and centred alignment.
    line.Ink = std::max(line.Ink, x + ink);
    x += w;
    line.Width = std::max(line.Width, x);
    line.MaxHeight = std::max(line.MaxHeight, run.Height);
  };

  for (const TsgMTextRun& run : parser.Runs) {
    switch (run.RunKind) {
      case TsgMTextRun::rkParagraph:
        newLine(true, run.Paragraph, false);
        continue;
      case TsgMTextRun::rkColumn:
        newLine(true, run.Paragraph, flow);
        continue;
      case TsgMTextRun::rkLineBreak:
        newLine(false, 0, false);
        continue;
      case TsgMTextRun::rkTab: {
        const double step = run.Height * 4.0;
        // Default stops are four run heights apart, counted from the column's left edge: at height
        // 2.5, x = 3 goes to 10 and x = 10 goes to 20. The small addend counts a position just
        // short of a stop as being on it; otherwise rounding could leave a tab with almost no
        // width.
        double next = step > 0 ? (std::floor(x / step + 1e-9) + 1.0) * step : x;
        for (double t : paragraph(lines.back().Paragraph).Tabs)
          if (t * height > x + 1e-9) {
            next = t * height;
            break;
          }
        x = next;
        lines.back().Width = std::max(lines.back().Width, x);
        continue;
      }
      case TsgMTextRun::rkStack: {
        const double sh = run.Height * kStackScale;
        const double wu = b.Measure(run, run.Upper, sh);
        const double wl = b.Measure(run, run.Lower, sh);
        const double w = std::max(wu, wl);
        // A stack moves to the next line as a whole. On a line without pieces it stays even when
        // it is too wide, since a new line would give it no more room.
        const double lim = lineLimit();
        if (lim > 0 && Exceeds(x + w, lim) && !lines.back().Pieces.empty())
          newLine(false, 0, false);
        place(run, {}, w, w);
        Piece& p = lines.back().Pieces.back();
        p.Stack = true;
        p.UpperWidth = wu;
        p.LowerWidth = wl;
        continue;
      }
      case TsgMTextRun::rkText:
        break;
    }
    const std::string& s = run.Text;
    // Without a limit the run becomes one piece. It is measured a second time only when it ends in
    // blanks, to get the ink width.
    if (limit <= 0) {
      const double w = b.Measure(run, s, run.Height);
      std::size_t inkEnd = s.size();
      while (inkEnd > 0 && IsBlank(s[inkEnd - 1])) --inkEnd;
      const double ink = inkEnd == s.size() ? w : b.Measure(run, s.substr(0, inkEnd), run.Height);
      place(run, s, w, ink);
      continue;
    }
    // Words (each with its trailing blanks) fill lines up to the limit; a
    // word longer than a line stays whole.
    std::string segment;
    double segmentWidth = 0.0;
    double segmentInk = 0.0;
    // The segment gathers the words of this run that share the current line, so a run gives one
    // piece per line and not one per word. x stays at segmentStart until the segment is placed.
    double segmentStart = x;
    std::size_t i = 0;
    while (i < s.size()) {
      std::size_t e = i;
      while (e < s.size() && !IsBlank(s[e])) ++e;
      std::size_t end = e;
      while (end < s.size() && IsBlank(s[end])) ++end;
      const std::string_view word(s.data() + i, end - i);
      const std::string_view bare(s.data() + i, e - i);
      const double w = b.Measure(run, word, run.Height);
      const double wBare = e == end ? w : b.Measure(run, bare, run.Height);
      const bool lineHasContent = !segment.empty() || !lines.back().Pieces.empty();
      // Only the word without its blanks has to fit; trailing blanks may hang over the edge. With
      // a limit of 10 and 6 already used, a word of 4 fits and a word of 5 starts a new line. A
      // line without content is not broken, otherwise an overlong word would leave an empty line
      // above it.
      if (!bare.empty() && Exceeds(segmentStart + segmentWidth + wBare, lineLimit()) &&
          lineHasContent) {
        if (!segment.empty()) {
          x = segmentStart;
          place(run, segment, segmentWidth, segmentInk);
        }
        newLine(false, 0, false);
        segment.clear();
        segmentWidth = segmentInk = 0.0;
        // newLine has set x to the left margin of the new line, and the next segment starts there.
        segmentStart = x;
      }
      // Computed before the blanks are added to segmentWidth, so the ink ends at the last letter.
      if (!bare.empty()) segmentInk = segmentWidth + wBare;
      segment += word;
      segmentWidth += w;
      i = end;
    }
    if (!segment.empty()) {
      x = segmentStart;
      place(run, segment, segmentWidth, segmentInk);
    }
  }
  lines.back().LastOfParagraph = true;

  // Lines stack downward from y = 0 at 5/3 of the text height times the
  // spacing factor: exactly so, or at least so and more where a line holds
  // taller runs (its own height below the line above, two thirds of the
  // line above's height as the gap).
  const bool exact = lineSpacingStyle_ == 2;
  const double factor = lineSpacingFactor_ > 0 ? lineSpacingFactor_ : 1.0;
  const double pitch = factor * height * 5.0 / 3.0;
  double inkWidth = 0.0;
  for (const Line& line : lines) inkWidth = std::max(inkWidth, line.Ink);
  // The box that alignment works in is the limit when there is one, otherwise the widest line. In
  // unwrapped text the lines are thus centred or right-aligned against each other.
  const double boxWidth = limit > 0 ? std::max(limit, 0.0) : inkWidth;
  const double columnStep = columns ? columns_.Width + std::max(0.0, columns_.Gutter) : 0.0;
  auto columnHeight = [&](std::size_t column) {
    double h = definedHeight_;
    if (columns_.Type == 2 && !columns_.AutoHeight && column < columns_.Heights.size() &&
        columns_.Heights[column] > 0)
      h = columns_.Heights[column];
    return h;
  };
  std::size_t column = 0;
  bool firstInColumn = true;
  double baseline = 0.0;
  double previousTallest = height;
  // Attachments 1 to 9 count row by row, so the remainder gives left (0), centre (1) or right (2):
  // attachment 6 gives 5 % 3 = 2, right. Other values count as left.
  const int defaultColumn = attachment_ >= 1 && attachment_ <= 9 ? (attachment_ - 1) % 3 : 0;
  for (Line& line : lines) {
    // A line without pieces has no height of its own and takes the starting height.
    const double tallest = exact || line.MaxHeight <= 0 ? height : line.MaxHeight;
    line.Tallest = tallest;
    bool nextColumn = flow && line.ColumnBreak && !firstInColumn;
    double candidate = -tallest;
    if (!firstInColumn) {
      const double step =
          exact ? pitch : std::max(pitch, factor * (tallest + previousTallest * 2.0 / 3.0));
      // With equal heights both spacing terms agree: at 2.5 and factor 1 the pitch is 4.17, and
      // 2.5 + 1.67 is the same. A line of height 5 below one of 2.5 needs 5 + 1.67 = 6.67 and gets
      // that unless the spacing is exact.
      candidate = baseline - step;
      const double h = columnHeight(column);
      // The line's descent has to fit as well. The small tolerance keeps a line that just fills
      // the column from moving on because of rounding, and a height of 0 means no limit.
      if (flow && h > 0 && candidate - gap < -h - 1e-6 * h) nextColumn = true;
    }
    if (nextColumn && columns_.Type == 1 && columns_.Count > 0 &&
        column + 1 >= static_cast<std::size_t>(columns_.Count) && !line.ColumnBreak)
      nextColumn = false;  // the last static column takes the rest
    if (nextColumn) {
      ++column;
      // The first line of a column has its baseline one line height below the top at y = 0.
      candidate = -tallest;
    }
    baseline = candidate;
    line.Baseline = baseline;
    line.ColumnX = static_cast<double>(column) * columnStep;
    firstInColumn = false;
    previousTallest = tallest;
    // Alignment within [Start, right edge]: the paragraph's, else the
    // attachment's column.
    const TsgMTextParagraph& p = paragraph(line.Paragraph);
    const double right = boxWidth - p.RightMargin * height;
    char align = p.Align;
    if (align == 0) align = defaultColumn == 1 ? 'c' : (defaultColumn == 2 ? 'r' : 'l');
    // Negative when an overlong word sticks out. Centred text then overhangs on both sides, and
    // right-aligned text overhangs on the left.
    const double room = right - line.Ink;
    if (align == 'c') line.Shift = room / 2.0;
    if (align == 'r') line.Shift = room;
    // "j" leaves the last line of a paragraph as it is, while "d" stretches that one too. A line
    // ended by a line break is not the last of its paragraph, so "j" stretches it.
    if ((align == 'j' && !line.LastOfParagraph) || align == 'd') {
      // The room goes into the gaps between words.
      int gaps = 0;
      bool seenInk = false, blank = false;
      for (const Piece& piece : line.Pieces) {
        if (piece.Stack) {
          // A gap counts when something visible follows a blank that itself follows something
          // visible, also across pieces. Leading and trailing blanks do not count, and several
          // blanks in a row count once: "a  b c " has two gaps, so a room of 6 gives Extra 3. The
          // drawing loop below counts in the same way, and the two must stay in step or the last
          // word misses the right edge.
          if (seenInk && blank) ++gaps;
          seenInk = true;
          blank = false;
          continue;
        }
        for (std::size_t k = 0; k < piece.Text.size(); ++k) {
          if (IsBlank(piece.Text[k])) {
            blank = true;
          } else {
            if (seenInk && blank) ++gaps;
            seenInk = true;
            blank = false;
          }
        }
      }
      if (gaps > 0 && room > 0) line.Extra = room / gaps;
    }
  }

  // The frame of the text: its width, and its height down to the deepest
  // line (or the defined height, when that is more).
  double layoutWidth = boxWidth;
  if (columns) layoutWidth = static_cast<double>(column) * columnStep + columns_.Width;
  double depth = 0.0;
  for (const Line& line : lines) depth = std::max(depth, gap - line.Baseline);
  if (columns) depth = std::max(depth, definedHeight_);

  // The background mask goes first, under the runs.
  if (backgroundFlags_ & (kMTextBackgroundFill | kMTextBackgroundPage | kMTextBackgroundFrame)) {
    // The scale counts in text heights: 1.5 at height 2.5 gives a border of 1.25 on each side. A
    // scale below 1 gives no border.
    const double border = std::max(0.0, backgroundScale_ - 1.0) * height;
    const TFPoint lb{-border, -depth - border, 0}, rb{layoutWidth + border, -depth - border, 0};
    const TFPoint lt{-border, border, 0}, rt{layoutWidth + border, border, 0};
    if (backgroundFlags_ & (kMTextBackgroundFill | kMTextBackgroundPage)) {
      auto mask = std::make_unique<TsgMTextMask>();
      mask->SetOwner(internal_.get());
      // The mask takes its corners in two rows, bottom left and right, then top left and right,
      // while the frame below goes round the rectangle.
      mask->SetPoint(lb);
      mask->SetPoint1(rb);
      mask->SetPoint2(lt);
      mask->SetPoint3(rt);
      mask->SetLayer(Layer());
      // A fill colour of ByLayer is treated like the page flag, and the mask then carries the
      // text's own colour.
      const bool page = (backgroundFlags_ & kMTextBackgroundPage) != 0 ||
                        (backgroundColor_.IsIndex() && backgroundColor_.Value == clByLayer);
      mask->SetPageBackground(page);
      mask->SetColor(page ? GetColor() : backgroundColor_);
      mask->Prepare(converter);
      TsgEntityPtr e = std::move(mask);
      internal_->Add(e);
    }
    if (backgroundFlags_ & kMTextBackgroundFrame) {
      const TFPoint corners[5] = {lb, rb, rt, lt, lb};
      for (int k = 0; k < 4; ++k) {
        TsgEntityPtr l = b.MakeLine(first, corners[k], corners[k + 1]);
        internal_->Add(l);
      }
    }
  }

  bool any = false;
  for (Line& line : lines) {
    const double tallest = line.Tallest;
    const double baseline = line.Baseline;
    const double shift = line.Shift + line.ColumnX;
    int gapsSoFar = 0;
    bool seenInk = false, blank = false;
    for (const Piece& p : line.Pieces) {
      const TsgMTextRun& run = *p.Run;
      double px = p.X + shift;
      double y = baseline;
      // The raise depends on the tallest run of the line: with 5 for the line and 2.5 for the run,
      // the centred run goes up 1.25 and the top-aligned one 2.5.
      if (run.VAlign == 4) y = baseline + (tallest - run.Height) / 2.0;
      if (run.VAlign == 5) y = baseline + (tallest - run.Height);
      if (p.Stack) {
        if (seenInk && blank) ++gapsSoFar;
        seenInk = true;
        blank = false;
        px += gapsSoFar * line.Extra;
        const double sh = run.Height * kStackScale;
        // The parts sit around the middle of the run's height. For height 10 on baseline 0 the
        // middle is 5: the upper text stands on 6, and the lower one stands on -3 and reaches up
        // to 4. The narrower part is centred over or under the wider.
        const double mid = y + run.Height / 2.0;
        const bool bar = run.StackKind == '/';
        const double lift = run.Height * 0.1;
        TsgEntityPtr up =
            b.MakeText(run, run.Upper, px + (p.Width - p.UpperWidth) / 2.0, mid + lift, sh);
        TsgEntityPtr lo =
            b.MakeText(run, run.Lower, px + (p.Width - p.LowerWidth) / 2.0, mid - lift - sh, sh);
        if (!run.Upper.empty()) internal_->Add(up);
        if (!run.Lower.empty()) internal_->Add(lo);
        if (bar) {
          TsgEntityPtr l = b.MakeLine(run, {px, mid, 0}, {px + p.Width, mid, 0});
          internal_->Add(l);
        } else if (run.StackKind == '#') {
          const double r = run.Height / 2.0;
          const double a = Radians(55.0);
          const TFPoint c{px + p.Width / 2.0, mid, 0};
          TsgEntityPtr l = b.MakeLine(run, {c.x - r * std::cos(a), c.y - r * std::sin(a), 0},
                                      {c.x + r * std::cos(a), c.y + r * std::sin(a), 0});
          internal_->Add(l);
        }
        any = true;
        // Stacks leave the loop here, so underline, overline and strikethrough are not drawn for
        // them.
        continue;
      }
      if (p.Text.empty()) continue;
      double startX = px + gapsSoFar * line.Extra;
      double endX = px + p.Width + gapsSoFar * line.Extra;
      if (line.Extra > 0) {
        // Justified: every word at its own place; each stretch of text is
        // measured once, the offsets add up.
        std::size_t k = 0;
        std::size_t measuredTo = 0;
        double offset = 0.0;
        while (k < p.Text.size()) {
          if (IsBlank(p.Text[k])) {
            blank = true;
            ++k;
            continue;
          }
          std::size_t e = k;
          while (e < p.Text.size() && !IsBlank(p.Text[e])) ++e;
          // Counted before the word is placed, so the word already shifts by the gap in front of
          // it. The count runs on across the pieces of the line.
          if (seenInk && blank) ++gapsSoFar;
          seenInk = true;
          blank = false;
          if (k > measuredTo) {
            // Measures the stretch from the start of the previous word to this one: for "ab cd"
            // the second word is offset by the width of "ab ".
            offset += b.Measure(run, std::string_view(p.Text).substr(measuredTo, k - measuredTo),
                                run.Height);
            measuredTo = k;
          }
          const double wx = px + offset + gapsSoFar * line.Extra;
          // When the piece starts with a word, a gap may just have been counted for a blank that
          // ended the piece before; the underline must start where the word does.
          if (k == 0) startX = wx;
          TsgEntityPtr t = b.MakeText(run, p.Text.substr(k, e - k), wx, y, run.Height);
          internal_->Add(t);
          // Worked out again after every word, so that underline and strikethrough also span the
          // gaps widened inside this piece.
          endX = px + p.Width + gapsSoFar * line.Extra;
          k = e;
        }
        any = true;
      } else {
        TsgEntityPtr t = b.MakeText(run, p.Text, startX, y, run.Height);
        internal_->Add(t);
        any = true;
      }
      if (run.Underline) {
        TsgEntityPtr l =
            b.MakeLine(run, {startX, y - run.Height * 0.2, 0}, {endX, y - run.Height * 0.2, 0});
        internal_->Add(l);
      }
      if (run.Overline) {
        TsgEntityPtr l =
            b.MakeLine(run, {startX, y + run.Height * 1.2, 0}, {endX, y + run.Height * 1.2, 0});
        internal_->Add(l);
      }
      if (run.StrikeThrough) {
        TsgEntityPtr l =
            b.MakeLine(run, {startX, y + run.Height * 0.5, 0}, {endX, y + run.Height * 0.5, 0});
        internal_->Add(l);
      }
    }
    if (frames && !line.Pieces.empty()) {
      const double mx = frameMargin / 2.0;
      const double my = frameMargin / 4.0;
      const double left = line.Pieces.front().X + shift - mx;
      const double right = line.Ink + shift + mx;
      const double top = baseline + tallest + my;
      const double bottom = baseline - gap - my;
      const TFPoint corners[5] = {{left, bottom, 0},
                                  {right, bottom, 0},
                                  {right, top, 0},
                                  {left, top, 0},
                                  {left, bottom, 0}};
      for (int k = 0; k < 4; ++k) {
        auto l = std::make_unique<TsgDXFLine>();
        l->SetPoint(corners[k]);
        l->SetPoint1(corners[k + 1]);
        l->SetColor(frameColor);
        l->SetLayer(Layer());
        l->Prepare(nullptr);
        frames->push_back(std::move(l));
      }
    }
  }
  if (!any) {
    // Text made up only of breaks and tabs yields runs but no pieces. A mask or frame may already
    // be in the block by then, so it is emptied again.
    internal_->ClearChildren();
    return false;
  }
  // The box of the runs (the mask reaches beyond them on purpose).
  TFRect box = EmptyBox;
  TFRect all = EmptyBox;
  for (const TsgEntityPtr& child : internal_->Children()) {
    if (!child) continue;
    UnionBox(all, child->GetBox());
    // Two boxes are kept: the block's box includes the mask, while runsBox_ leaves it out, so that
    // a background border does not move the attachment point in Prepare.
    if (!dynamic_cast<const TsgMTextMask*>(child.get())) UnionBox(box, child->GetBox());
  }
  internal_->SetBox(all);
  internal_->SetLoaded(true);
  contentWidth_ = std::max({inkWidth, static_cast<double>(rectWidth_), layoutWidth});
  // The text starts at y = 0 and goes down, so the height is the depth of the lowest run.
  contentHeight_ = IsBadBox(box) ? 0.0 : std::max(0.0, -box.Bottom());
  if (columns) contentHeight_ = std::max(contentHeight_, depth);
  runsBox_ = box;
  return true;
}

void TsgDXFMText::Prepare(TsgDXFConverter* converter) {
  PrepareLineType(converter);
  box_ = EmptyBox;
  // 1. Style.
  if (!Style() && converter && !style_.HasLink()) SetStyle(converter->TextStyleByName("STANDARD"));
  if (!Layer() && converter && !layer_.HasLink()) SetLayer(converter->LayerByName("0"));
  // The insert shows the generated block only while it has content. When Parse fails the block is
  // taken away again, and the entity keeps the empty box set above.
  SetBlock(internal_.get());
  // 2./3. Runs and content size.
  if (!Parse(converter)) {
    SetBlock(nullptr);
    return;
  }
  const TFRect content = internal_->GetBox();
  // The content's extent from the block origin, at least the reference width.
  // Columns span their own widths and gutters.
  double w = std::max(static_cast<double>(rectWidth_), IsBadBox(runsBox_) ? 0.0 : runsBox_.Right());
  if (columns_.Type != 0 && columns_.Width > 0) w = std::max(w, contentWidth_);
  const double h = contentHeight_;
  // 4. Base point by attachment.
  TFPoint base{0, 0, 0};
  switch (attachment_) {
    case 2:
    case 5:
    case 8:
      base.x = w / 2.0;
      break;
    case 3:
    case 6:
    case 9:
      base.x = w;
      break;
    default:
      break;
  }
  if (attachment_ >= 4 && attachment_ <= 6) base.y = -h / 2.0;
  if (attachment_ >= 7 && attachment_ <= 9) base.y = -h;
  // Attachment 10 puts the base half a text height below the middle of the content: h = 4 and a
  // height of 2 give y = -3, with x staying at 0.
  if (attachment_ == 10) base.y = -h / 2.0 - height_ / 2.0;
  // 5. Rotation from the direction when one is given.
  double rotation = rotation_;
  // A usable direction replaces the stored rotation: (0, 1, 0) gives 90 degrees. One of almost no
  // length is ignored, because it has no angle. With another extrusion than Z the world direction
  // is first brought into the entity's own plane, where the rotation is measured.
  if (!IsUnset(xDirection_) && VectorLength(xDirection_) > 1e-12) {
    const TFPoint d =
        SameFPoints(extrusion_, UnitZ, Accuracy) ? xDirection_ : WCSToOCS(xDirection_, extrusion_);
    rotation = Degrees(std::atan2(d.y, d.x));
  }
  // 6. Matrix: base to origin, scale, rotation, insertion.
  // The insertion point is a world point whatever the extrusion (a text
  // seen from below, extrusion (0,0,-1), is mirrored about it, not moved).
  const TFPoint world = point_;
  // The steps apply in the order they are written. The base goes to the origin first, so that
  // scaling and rotation turn about the attachment point; with attachment 5, w = 20 and h = 8 that
  // is (10, -4).
  TFMatrix m = TranslationMatrix(NegateFPoint(base));
  m = FMatMul(m, ScaleMatrix(scale_));
  m = FMatMul(m, ExtrusionRotationMatrix(extrusion_, rotation));
  // The insertion point is added directly to the offset after scale and rotation, so neither of
  // them changes it.
  m.Offset = AddFPoint(m.Offset, world);
  matrix_ = m;
  if (!IsBadBox(content)) box_ = TransformBox(content, matrix_);
}

}  // namespace plotwright
