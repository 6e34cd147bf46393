// The PDF writer's searchable text and layers: each drawn text again as
// invisible text in a standard font, and each CAD layer as an optional content
// group whose content is marked with it.
#include <algorithm>
#include <cmath>
#include <string>

#include "kernel/codepage.h"
#include "render/pdf_export.h"

namespace plotwright {

namespace {

// Cap height of Helvetica, in text space units of a font of size 1: the
// drawn text's height is the height of its capitals.
constexpr double kCapHeight = 0.718;

// Advance widths of Helvetica (thousandths of the font size) for the
// printable ASCII characters; other characters of code page 1252 count as
// the width of a digit. Only the scale of the whole run depends on them.
constexpr short kHelveticaAscii[95] = {
    278,  278, 355, 556, 556, 889, 667, 191, 333, 333, 389, 584, 278, 333, 278, 278,  // ' '../
    556,  556, 556, 556, 556, 556, 556, 556, 556, 556, 278, 278, 584, 584, 584, 556,  // 0..?
    1015, 667, 667, 722, 722, 667, 611, 778, 722, 278, 500, 667, 556, 833, 722, 778,  // @..O
    667,  778, 722, 667, 611, 722, 667, 944, 667, 667, 611, 278, 278, 278, 469, 556,  // P.._
    333,  556, 556, 500, 556, 556, 278, 556, 556, 222, 222, 500, 222, 833, 556, 556,  // `..o
    556,  556, 333, 500, 278, 556, 500, 722, 500, 500, 500, 334, 260, 334, 584};      // p..~

int HelveticaWidth(int byte) {
  if (byte >= 32 && byte < 127) return kHelveticaAscii[byte - 32];
  return 556;
}

std::string ObjectLine(long long number) {
  std::string s;
  AppendInt(s, number);
  s += " 0 obj";
  return s;
}

std::string Reference(long long number) {
  std::string s;
  AppendInt(s, number);
  s += " 0 R";
  return s;
}

// A layer name as stored (bytes of the system code page, characters outside
// it as "\U+XXXX") in UTF-16.
std::u16string LayerNameText(std::string_view name) {
  std::u16string out;
  std::size_t start = 0;
  for (std::size_t i = 0; i + 7 <= name.size(); ++i) {
    if (name[i] != '\\' || (name[i + 1] != 'U' && name[i + 1] != 'u') || name[i + 2] != '+')
      continue;
    unsigned value = 0;
    bool hex = true;
    for (std::size_t k = i + 3; k < i + 7; ++k) {
      const char c = name[k];
      const int d = (c >= '0' && c <= '9')   ? c - '0'
                    : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                    : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                             : -1;
      if (d < 0) hex = false;
      value = value * 16 + static_cast<unsigned>(d < 0 ? 0 : d);
    }
    if (!hex) continue;
    out += DecodeText(name.substr(start, i - start), 0);
    out.push_back(static_cast<char16_t>(value));
    start = i + 7;
    i += 6;
  }
  out += DecodeText(name.substr(start), 0);
  return out;
}

}  // namespace

void TsgPDFExport::SetLayer(std::string_view name, int order) {
  // The mark opens at once, so that every primitive that follows is in it.
  if (wanted_layer_ >= 0 && layer_groups_[static_cast<std::size_t>(wanted_layer_)].Name == name) {
    OpenLayerMark();
    return;
  }
  std::string key(name);
  auto it = layer_group_index_.find(key);
  if (it == layer_group_index_.end()) {
    const int index = static_cast<int>(layer_groups_.size());
    layer_groups_.push_back(LayerGroup{key, order});
    it = layer_group_index_.emplace(std::move(key), index).first;
  }
  wanted_layer_ = it->second;
  OpenLayerMark();
}

void TsgPDFExport::OpenLayerMark() {
  if (wanted_layer_ == open_layer_) return;
  if (open_layer_ >= 0) WriteOp("EMC");
  open_layer_ = wanted_layer_;
  if (open_layer_ < 0) return;
  std::string& line = page_lines_.Line();
  line += "/OC /oc";
  AppendInt(line, open_layer_);
  line += " BDC";
  page_lines_.EndLine();
}

void TsgPDFExport::CloseLayerMark() {
  if (open_layer_ < 0) return;
  WriteOp("EMC");
  open_layer_ = -1;
}

void TsgPDFExport::TextRun(const TsgTextRun& run) {
  if (run.Text.empty()) return;
  // Code page 1252 text goes through the standard font's own encoding, any
  // other text as UTF-16 code units through the Unicode font.
  bool ansi = true;
  for (const char16_t c : run.Text) ansi = ansi && CodePointTo1252(c) >= 0 && c >= 0x20;
  std::string shown;
  double natural = 0.0;  // advance of the string at font size 1
  if (ansi) {
    shown.push_back('(');
    for (const char16_t c : run.Text) {
      const int b = CodePointTo1252(c);
      natural += HelveticaWidth(b) / 1000.0;
      if (b == '\\' || b == '(' || b == ')') shown.push_back('\\');
      if (b >= 0x80) {
        // Octal keeps the content stream 7-bit.
        shown.push_back('\\');
        shown.push_back(static_cast<char>('0' + ((b >> 6) & 7)));
        shown.push_back(static_cast<char>('0' + ((b >> 3) & 7)));
        shown.push_back(static_cast<char>('0' + (b & 7)));
      } else {
        shown.push_back(static_cast<char>(b));
      }
    }
    shown.push_back(')');
  } else {
    static constexpr char kHex[] = "0123456789ABCDEF";
    shown.push_back('<');
    for (char16_t c : run.Text) {
      if (c < 0x20) c = 0x20;
      for (int shift = 12; shift >= 0; shift -= 4) shown.push_back(kHex[(c >> shift) & 0xF]);
      natural += 1.0;
    }
    shown.push_back('>');
  }
  if (!(natural > 0.0)) return;
  used_text_font_[ansi ? 0 : 1] = true;

  // Text space: x along the drawn advance, y up to the drawn capitals.
  const double q = quality_;
  const double a = run.Advance.x * q / natural, b = run.Advance.y * q / natural;
  const double c = run.Up.x * q / kCapHeight, d = run.Up.y * q / kCapHeight;
  if (!std::isfinite(a + b + c + d) || (a == 0 && b == 0) || a * d - b * c == 0) return;
  OpenLayerMark();
  WriteOp("BT");
  WriteOp(ansi ? "/F1 1 Tf" : "/F2 1 Tf");
  WriteOp("3 Tr");
  std::string& matrix = page_lines_.Line();
  for (const double v : {a, b, c, d, run.Origin.x * q, run.Origin.y * q}) {
    AppendFixed4(matrix, v);
    matrix.push_back(' ');
  }
  matrix += "Tm";
  page_lines_.EndLine();
  shown += " Tj";
  WriteOp(shown.c_str());
  WriteOp("ET");
}

long long TsgPDFExport::WriteTextAndLayerObjects() {
  long long next = 2LL * page_count_ + 5 + image_count_;
  if (used_text_font_[0] || used_text_font_[1]) {
    std::string fonts = "/Font <<";
    if (used_text_font_[0]) {
      fonts += " /F1 " + Reference(next);
      image_lines_.Add(ObjectLine(next));
      image_lines_.Add(
          "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
      image_lines_.Add("endobj");
      ++next;
    }
    if (used_text_font_[1]) {
      // A composite font whose codes are UTF-16 units: the CID of a code is
      // the code, and its Unicode value is the code itself.
      const long long font = next, descendant = next + 1, descriptor = next + 2, cmap = next + 3;
      next += 4;
      fonts += " /F2 " + Reference(font);
      image_lines_.Add(ObjectLine(font));
      image_lines_.Add(
          "<< /Type /Font /Subtype /Type0 /BaseFont /Helvetica /Encoding /Identity-H "
          "/DescendantFonts [" +
          Reference(descendant) + "] /ToUnicode " + Reference(cmap) + " >>");
      image_lines_.Add("endobj");
      image_lines_.Add(ObjectLine(descendant));
      image_lines_.Add(
          "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Helvetica /CIDSystemInfo "
          "<< /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /FontDescriptor " +
          Reference(descriptor) + " /DW 1000 /CIDToGIDMap /Identity >>");
      image_lines_.Add("endobj");
      image_lines_.Add(ObjectLine(descriptor));
      image_lines_.Add(
          "<< /Type /FontDescriptor /FontName /Helvetica /Flags 32 /FontBBox [-166 -225 1000 "
          "931] /ItalicAngle 0 /Ascent 718 /Descent -207 /CapHeight 718 /StemV 88 >>");
      image_lines_.Add("endobj");
      image_lines_.Add(ObjectLine(cmap));
      image_lines_.Add("<<");
      image_lines_.BeginStream();
      for (const char* line :
           {"/CIDInit /ProcSet findresource begin", "12 dict begin", "begincmap",
            "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def",
            "/CMapName /Adobe-Identity-UCS def", "/CMapType 2 def", "1 begincodespacerange",
            "<0000> <FFFF>", "endcodespacerange"}) {
        image_lines_.Add(line);
      }
      // Every code but the surrogates stands for itself; ranges stay within
      // one high byte, at most 100 to a block.
      static constexpr char kHex[] = "0123456789ABCDEF";
      std::vector<std::string> ranges;
      for (int high = 0; high < 256; ++high) {
        if (high >= 0xD8 && high <= 0xDF) continue;
        std::string h{kHex[high >> 4], kHex[high & 15]};
        ranges.push_back("<" + h + "00> <" + h + "FF> <" + h + "00>");
      }
      for (std::size_t i = 0; i < ranges.size(); i += 100) {
        const std::size_t n = std::min<std::size_t>(100, ranges.size() - i);
        std::string head;
        AppendInt(head, static_cast<long long>(n));
        head += " beginbfrange";
        image_lines_.Add(head);
        for (std::size_t k = 0; k < n; ++k) image_lines_.Add(ranges[i + k]);
        image_lines_.Add("endbfrange");
      }
      for (const char* line :
           {"endcmap", "CMapName currentdict /CMap defineresource pop", "end", "end"}) {
        image_lines_.Add(line);
      }
      image_lines_.EndStream();
    }
    fonts += " >>";
    resource_lines_.Add(fonts);
  }

  if (layer_groups_.empty()) return next;
  // The groups in the drawing's layer order, each an object of its own.
  std::vector<int> sorted(layer_groups_.size());
  for (std::size_t i = 0; i < sorted.size(); ++i) sorted[i] = static_cast<int>(i);
  std::stable_sort(sorted.begin(), sorted.end(), [this](int x, int y) {
    return layer_groups_[static_cast<std::size_t>(x)].Order <
           layer_groups_[static_cast<std::size_t>(y)].Order;
  });
  std::vector<long long> numbers(layer_groups_.size());
  for (const int g : sorted) {
    numbers[static_cast<std::size_t>(g)] = next;
    image_lines_.Add(ObjectLine(next));
    image_lines_.Add("<< /Type /OCG /Name " +
                     PdfTextString(LayerNameText(layer_groups_[static_cast<std::size_t>(g)].Name)) +
                     " >>");
    image_lines_.Add("endobj");
    ++next;
  }
  std::string properties = "/Properties <<";
  for (std::size_t g = 0; g < layer_groups_.size(); ++g) {
    properties += " /oc";
    AppendInt(properties, static_cast<long long>(g));
    properties += ' ';
    properties += Reference(numbers[g]);
  }
  properties += " >>";
  resource_lines_.Add(properties);

  std::string list;
  for (const int g : sorted) {
    if (!list.empty()) list += ' ';
    list += Reference(numbers[static_cast<std::size_t>(g)]);
  }
  // Optional content is a PDF 1.5 feature; the catalog lists the groups, all
  // shown, in the layer order of the drawing.
  page_lines_.Replace(0, "%PDF-1.5");
  page_lines_.Insert(3, "/OCProperties << /OCGs [" + list + "] /D << /Order [" + list + "] /ON [" +
                            list + "] /BaseState /ON >> >>");
  return next;
}

}  // namespace plotwright
