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

bool HasExtension(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  const std::size_t slash = name.find_last_of("\\/");
  return dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash);
}

// A leading decimal number of s (optional sign, fraction, exponent).
bool ReadNumber(std::string_view s, double& value) {
  std::size_t start = 0;
  while (start < s.size() && s[start] == ' ') ++start;
  if (start < s.size() && s[start] == '+') ++start;
  const char* b = s.data() + start;
  const char* e = s.data() + s.size();
  auto [ptr, ec] = std::from_chars(b, e, value);
  return ec == std::errc() && ptr != b && std::isfinite(value);
}

double StoredOblique(double a) {
  double v = a - 180.0 * std::floor(a / 180.0);
  return v == 90.0 ? 0.0 : v;
}

bool IsUnset(const TFPoint& p) { return p.x == UnsetPoint.x && p.y == UnsetPoint.y; }

constexpr double kStackScale = 0.7;
constexpr double kParagraphScale = 0.999963199872;

}  // namespace

// ---------------------------------------------------------------------------
// Parser

TsgMTextParser::TsgMTextParser(double height, double widthFactor, bool shxDefault)
    : shxDefault_(shxDefault) {
  current_.Height = height;
  current_.WidthFactor = widthFactor;
}

void TsgMTextParser::Flush() {
  if (current_.Text.empty()) return;
  Runs.push_back(current_);
  current_.Text.clear();
  current_.RunKind = TsgMTextRun::rkText;
  current_.Lift = 0.0;
  current_.XPosition = -1.0;
}

void TsgMTextParser::NewRun(TsgMTextRun::Kind kind) {
  Flush();
  TsgMTextRun r = current_;
  r.RunKind = kind;
  r.Text.clear();
  Runs.push_back(std::move(r));
}

// Reads the code after the backslash at text[i]; i ends after the code.
bool TsgMTextParser::ReadCode(std::string_view text, std::size_t& i) {
  const std::size_t start = i;  // at the backslash
  if (i + 1 >= text.size()) {
    current_.Text.push_back('\\');
    ++i;
    return true;
  }
  const char code = text[i + 1];
  std::size_t j = i + 2;
  // Argument up to ";" (npos when there is none).
  auto argument = [&](std::string_view& arg) {
    const std::size_t semi = text.find(';', j);
    if (semi == std::string_view::npos) return false;
    arg = text.substr(j, semi - j);
    j = semi + 1;
    return true;
  };
  std::string_view arg;
  switch (code) {
    case 'P':
    // A column break: columns are not laid out side by side, so the text
    // after it goes on in a new paragraph instead of showing "\N".
    case 'N':
      NewRun(TsgMTextRun::rkParagraph);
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
          options = arg.substr(bar);
        }
        current_.FontStyle = 0;
        std::string font(name);
        if (font.find("\\U+") != std::string::npos || font.find("\\u+") != std::string::npos)
          font = code == 'F' ? "simplex.shx" : "Arial";
        const bool shx = EndsWithNoCase(font, ".shx") || (code == 'F' && !HasExtension(font));
        if (shx && !EndsWithNoCase(font, ".shx")) font += ".shx";
        current_.Font = font;
        current_.TrueType = !shx;
        // Options: |b1 |i1 |c<charset> |p<pitch>.
        std::size_t k = 0;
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
          if (v < -85.0 || v > 85.0) v -= 360.0 * std::round(v / 360.0);
          current_.ObliqueAngle = StoredOblique(v);
        }
        i = j;
        return true;
      }
      break;
    case 'T':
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
      // Strike-through is not drawn; the code itself is not text.
      i = j;
      return true;
    case 'S': {
      const std::size_t semi = text.find(';', j);
      if (semi != std::string_view::npos) {
        std::string_view body = text.substr(j, semi - j);
        std::size_t sep = std::string_view::npos;
        for (std::size_t k = 0; k < body.size(); ++k) {
          if (body[k] == '\\' && k + 1 < body.size()) {
            ++k;
            continue;
          }
          if (body[k] == '/' || body[k] == '#' || body[k] == '^') {
            sep = k;
            break;
          }
        }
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
        const std::size_t end = std::min(text.size(), j + 1 + n);
        current_.Text.append(text.substr(i, end - i));
        i = end;
        return true;
      }
      break;
    case 'p':
      if (argument(arg)) {
        Flush();
        // Items "i<n>", "l<n>", "t<n>[,<n>...]"; anything else skips the code.
        TsgMTextParagraph p;
        bool ok = true;
        char item = 0;
        std::size_t k = 0;
        while (k < arg.size() && ok) {
          const char c = arg[k];
          if (c == ',') {
            ++k;
            continue;
          }
          if (c == 'i' || c == 'l' || c == 't') {
            item = c;
            ++k;
            continue;
          }
          if (c == 'q' || c == 'x' || c == 'r' || c == 'c' || c == 'j' || c == 'd' || c == '*') {
            ++k;
            continue;
          }
          std::size_t e = k;
          while (e < arg.size() && arg[e] != ',') ++e;
          double v = 0;
          if (!item || !ReadNumber(arg.substr(k, e - k), v)) {
            ok = false;
            break;
          }
          v *= kParagraphScale;
          if (item == 'i')
            p.Indent = v;
          else if (item == 'l')
            p.LeftMargin = v;
          else if (p.Tabs.size() < 15)
            p.Tabs.push_back(v);
          k = e;
        }
        if (ok) Paragraph = p;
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
  current_.Text.push_back('\\');
  i = start + 1;
  return true;
}

void TsgMTextParser::Parse(std::string_view text) {
  Runs.clear();
  stack_.clear();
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
      stack_.push_back(current_);
      ++i;
      continue;
    }
    if (c == '}') {
      if (!stack_.empty()) {
        Flush();
        TsgMTextRun saved = stack_.back();
        stack_.pop_back();
        saved.Text.clear();
        current_ = std::move(saved);
      }
      ++i;
      continue;
    }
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
    if (c == '\r' || c == '\n') {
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

TsgDXFMText::~TsgDXFMText() { SetBlock(nullptr); }

TsgDXFStyle* TsgDXFMText::Style() const { return dynamic_cast<TsgDXFStyle*>(style_.Get()); }
void TsgDXFMText::SetStyle(TsgDXFStyle* style) { style_.Set(style); }
void TsgDXFMText::SetStyleLink(TsgLinkObject link) { style_.SetLink(std::move(link)); }

void TsgDXFMText::ResolveReferences(TsgDXFConverter* converter) {
  TsgDXFInsert::ResolveReferences(converter);
  if (style_.HasLink() && converter)
    if (!style_.ResolveLink(converter->SectionByKind(skStyles))) style_.Clear();
}

void TsgDXFMText::Assign(const TsgDXFEntity& source) {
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
}

namespace {

// One placed piece of a line before it becomes an entity.
struct Piece {
  const TsgMTextRun* Run = nullptr;
  std::string Text;
  double X = 0.0;
  double Width = 0.0;
  bool Stack = false;
  double UpperWidth = 0.0;
  double LowerWidth = 0.0;
};

struct Line {
  std::vector<Piece> Pieces;
  double Width = 0.0;
  double MaxHeight = 0.0;
};

class Builder {
 public:
  Builder(TsgDXFMText& m, TsgDXFConverter* converter, TsgDXFStyle* style)
      : m_(m), converter_(converter), style_(style) {}

  // Width at the run's format of a piece of text (drawing units).
  double Measure(const TsgMTextRun& run, std::string_view text, double height) {
    if (text.empty()) return 0.0;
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
      if (!run.TrueType && font.size() > 4) font.resize(font.size() - 4);  // no ".shx"
      t.SetFontName(font);
      t.SetFontStyle(run.FontStyle);
    }
    t.SetHeight(height);
    t.SetWidthFactor(run.WidthFactor);
    t.SetObliqueAngle(run.ObliqueAngle);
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
    t->SetColor(run.HasColor ? run.Color : m_.GetColor());
    t->SetBackground(m_.Background1(), m_.Background2());
    t->Prepare(converter_);
    return t;
  }

  std::unique_ptr<TsgDXFLine> MakeLine(const TsgMTextRun& run, const TFPoint& a,
                                       const TFPoint& b) {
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

bool TsgDXFMText::Parse(TsgDXFConverter* converter, std::vector<TsgEntityPtr>* frames,
                        double frameMargin, TsgColorCAD frameColor) {
  internal_->ClearChildren();
  internal_->SetLoaded(false);
  internal_->SetBox(EmptyBox);
  contentWidth_ = contentHeight_ = 0.0;
  TsgDXFStyle* style = Style();
  const double wf = widthFactor_ > 0 ? widthFactor_ : (style ? style->WidthFactor : 1.0);
  double height = height_;
  if (!(height > 0) && style) height = style->FixedHeight > 0 ? style->FixedHeight : 0.0;
  if (!(height > 0)) height = style && style->LastHeightUsed > 0 ? style->LastHeightUsed : 2.5;

  TsgMTextParser parser(height, wf, true);
  parser.Parse(ApplyStoringCodes(textValue_));
  if (parser.Runs.empty()) return false;

  Builder b(*this, converter, style);
  TsgMTextRun first;
  first.Height = height;
  first.WidthFactor = wf;
  const double gap = b.Gap(first);
  const double limit = rectWidth_ > 0 ? rectWidth_ : 0.0;
  const double indent = parser.Paragraph.Indent * height;
  const double margin = parser.Paragraph.LeftMargin * height;

  std::vector<Line> lines(1);
  double x = margin + indent;
  auto newLine = [&](bool paragraph) {
    lines.emplace_back();
    x = margin + (paragraph ? indent : 0.0);
  };
  auto place = [&](const TsgMTextRun& run, std::string text, double w) {
    Line& line = lines.back();
    Piece p;
    p.Run = &run;
    p.Text = std::move(text);
    p.X = x;
    p.Width = w;
    line.Pieces.push_back(std::move(p));
    x += w;
    line.Width = std::max(line.Width, x);
    line.MaxHeight = std::max(line.MaxHeight, run.Height);
  };

  for (const TsgMTextRun& run : parser.Runs) {
    switch (run.RunKind) {
      case TsgMTextRun::rkParagraph:
        newLine(true);
        continue;
      case TsgMTextRun::rkLineBreak:
        newLine(false);
        continue;
      case TsgMTextRun::rkTab: {
        const double step = run.Height * 4.0;
        double next = step > 0 ? (std::floor(x / step) + 1.0) * step : x;
        for (double t : parser.Paragraph.Tabs)
          if (t * height > x) {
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
        if (limit > 0 && x + w > limit && !lines.back().Pieces.empty()) newLine(false);
        place(run, {}, w);
        Piece& p = lines.back().Pieces.back();
        p.Stack = true;
        p.UpperWidth = wu;
        p.LowerWidth = wl;
        continue;
      }
      case TsgMTextRun::rkText:
        break;
    }
    if (limit <= 0) {
      place(run, run.Text, b.Measure(run, run.Text, run.Height));
      continue;
    }
    // Words (each with its trailing blanks) fill lines up to the limit; a
    // word longer than a line stays whole.
    std::string segment;
    double segmentWidth = 0.0;
    double segmentStart = x;
    std::size_t i = 0;
    const std::string& s = run.Text;
    while (i < s.size()) {
      std::size_t e = i;
      while (e < s.size() && s[e] != ' ') ++e;
      std::size_t end = e;
      while (end < s.size() && s[end] == ' ') ++end;
      const std::string word = s.substr(i, end - i);
      const std::string bare = s.substr(i, e - i);
      const double w = b.Measure(run, word, run.Height);
      const double wBare = b.Measure(run, bare, run.Height);
      const bool lineHasContent = !segment.empty() || !lines.back().Pieces.empty();
      if (segmentStart + segmentWidth + wBare > limit + 1e-9 && lineHasContent) {
        if (!segment.empty()) {
          x = segmentStart;
          place(run, segment, segmentWidth);
        }
        newLine(false);
        segment.clear();
        segmentWidth = 0.0;
        segmentStart = x;
      }
      segment += word;
      segmentWidth += w;
      i = end;
    }
    if (!segment.empty()) {
      x = segmentStart;
      place(run, segment, segmentWidth);
    }
  }

  // Lines stack downward from y = 0.
  const bool exact = lineSpacingStyle_ == 2;
  const double factor = lineSpacingFactor_ > 0 ? lineSpacingFactor_ : 1.0;
  double baseline = 0.0;
  double contentWidth = 0.0;
  for (const Line& line : lines) contentWidth = std::max(contentWidth, line.Width);
  const double width = std::max(contentWidth, static_cast<double>(rectWidth_));
  bool any = false;
  for (std::size_t li = 0; li < lines.size(); ++li) {
    Line& line = lines[li];
    const double tallest = exact || line.MaxHeight <= 0 ? height : line.MaxHeight;
    if (li == 0)
      baseline = -tallest;
    else
      baseline -= factor * (tallest + gap);
    double shift = 0.0;
    const int column = attachment_ >= 1 && attachment_ <= 9 ? (attachment_ - 1) % 3 : 0;
    if (column == 1) shift = (width - line.Width) / 2.0;
    if (column == 2) shift = width - line.Width;
    for (const Piece& p : line.Pieces) {
      const TsgMTextRun& run = *p.Run;
      const double px = p.X + shift;
      double y = baseline;
      if (run.VAlign == 4) y = baseline + (tallest - run.Height) / 2.0;
      if (run.VAlign == 5) y = baseline + (tallest - run.Height);
      if (p.Stack) {
        const double sh = run.Height * kStackScale;
        const double mid = y + run.Height / 2.0;
        const bool bar = run.StackKind == '/';
        const double lift = run.Height * 0.1;
        TsgEntityPtr up = b.MakeText(run, run.Upper, px + (p.Width - p.UpperWidth) / 2.0,
                                     mid + lift, sh);
        TsgEntityPtr lo = b.MakeText(run, run.Lower, px + (p.Width - p.LowerWidth) / 2.0,
                                     mid - lift - sh, sh);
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
        continue;
      }
      if (p.Text.empty()) continue;
      TsgEntityPtr t = b.MakeText(run, p.Text, px, y, run.Height);
      internal_->Add(t);
      any = true;
      if (run.Underline) {
        TsgEntityPtr l = b.MakeLine(run, {px, y - run.Height * 0.2, 0},
                                    {px + p.Width, y - run.Height * 0.2, 0});
        internal_->Add(l);
      }
      if (run.Overline) {
        TsgEntityPtr l = b.MakeLine(run, {px, y + run.Height * 1.2, 0},
                                    {px + p.Width, y + run.Height * 1.2, 0});
        internal_->Add(l);
      }
    }
    if (frames && !line.Pieces.empty()) {
      const double mx = frameMargin / 2.0;
      const double my = frameMargin / 4.0;
      const double left = line.Pieces.front().X + shift - mx;
      const double right = line.Width + shift + mx;
      const double top = baseline + tallest + my;
      const double bottom = baseline - gap - my;
      const TFPoint corners[5] = {
          {left, bottom, 0}, {right, bottom, 0}, {right, top, 0}, {left, top, 0}, {left, bottom, 0}};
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
  if (!any) return false;
  TFRect box = EmptyBox;
  for (const TsgEntityPtr& child : internal_->Children())
    if (child) UnionBox(box, child->GetBox());
  internal_->SetBox(box);
  internal_->SetLoaded(true);
  contentWidth_ = width;
  contentHeight_ = IsBadBox(box) ? 0.0 : std::max(0.0, -box.Bottom());
  return true;
}

void TsgDXFMText::Prepare(TsgDXFConverter* converter) {
  PrepareLineType(converter);
  box_ = EmptyBox;
  // 1. Style.
  if (!Style() && converter && !style_.HasLink())
    SetStyle(converter->TextStyleByName("STANDARD"));
  if (!Layer() && converter && !layer_.HasLink()) SetLayer(converter->LayerByName("0"));
  SetBlock(internal_.get());
  // 2./3. Runs and content size.
  if (!Parse(converter)) {
    SetBlock(nullptr);
    return;
  }
  const TFRect content = internal_->GetBox();
  // The content's extent from the block origin, at least the reference width.
  const double w = std::max(static_cast<double>(rectWidth_), IsBadBox(content) ? 0.0 : content.Right());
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
  if (attachment_ == 10) base.y = -h / 2.0 - height_ / 2.0;
  // 5. Rotation from the direction when one is given.
  double rotation = rotation_;
  if (!IsUnset(xDirection_) && VectorLength(xDirection_) > 1e-12) {
    const TFPoint d = SameFPoints(extrusion_, UnitZ, Accuracy) ? xDirection_
                                                               : WCSToOCS(xDirection_, extrusion_);
    rotation = Degrees(std::atan2(d.y, d.x));
  }
  // 6. Matrix: base to origin, scale, rotation, insertion.
  const TFPoint world =
      SameFPoints(extrusion_, UnitZ, Accuracy) ? point_ : OCSToWCS(point_, extrusion_);
  TFMatrix m = TranslationMatrix(NegateFPoint(base));
  m = FMatMul(m, ScaleMatrix(scale_));
  m = FMatMul(m, ExtrusionRotationMatrix(extrusion_, rotation));
  m.Offset = AddFPoint(m.Offset, world);
  matrix_ = m;
  if (!IsBadBox(content)) box_ = TransformBox(content, matrix_);
}

}  // namespace plotwright
