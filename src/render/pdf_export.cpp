/*
 * Turns the drawing's primitives into a PDF 1.4 file held as three lists of lines: pages, shared
 * resources, and images with the cross-reference table. SaveToStreamCustom fixes the object
 * numbers from the page count, runs the export loop, measures where each object starts and writes
 * the lists in that same order. Within a page, BeginPage must come before ComputeOutputRect, which
 * needs the paper size and line position it sets, and EndPage closes what drawing left open. The
 * drawing methods append operators to the open page stream, while cached line width, save depth
 * and layer follow what that stream already holds. Coordinates stay integer device units until
 * they are written, when quality_ scales them to points.
 */
#include "render/pdf_export.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace plotwright {

namespace {

// Dividing millimetres by this gives points, and dividing those by quality_ gives device units:
// 210 mm is 595.28 points, or 23811 units at a quality of 0.025.
constexpr double kMMPerPoint = 25.4 / 72.0;

// Nearest integer, halves to even, limited to the 32-bit range.
std::int32_t RoundInt(double v) {
  // NaN and infinities become 0. Rounding works from the floor, so negative values follow the same
  // rule: 2.5 gives 2, 3.5 gives 4, and -2.5 has floor -3, which is odd, and gives -2.
  if (!std::isfinite(v)) return 0;
  double r = std::floor(v);
  const double frac = v - r;
  if (frac > 0.5 || (frac == 0.5 && std::fmod(r, 2.0) != 0.0)) r += 1.0;
  // The limit has to come before the cast, because converting a double outside the 32-bit range is
  // undefined.
  r = std::clamp(r, static_cast<double>(std::numeric_limits<std::int32_t>::min()),
                 static_cast<double>(std::numeric_limits<std::int32_t>::max()));
  return static_cast<std::int32_t>(r);
}

std::string ObjLine(long long number) {
  std::string s;
  AppendInt(s, number);
  s += " 0 obj";
  return s;
}

// Calls fn(ring) for each ring of a point list; counts that ask for more points
// than remain are cut, negative counts count as empty rings.
template <typename Fn>
void ForEachRing(std::span<const TPoint> points, std::span<const std::int32_t> counts, Fn fn) {
  std::size_t start = 0;
  for (std::int32_t count : counts) {
    // start never passes the end of the list, so the subtraction cannot wrap. With 5 points and
    // counts 3, 4, -1 the rings hold 3, 2 and 0 points.
    const std::size_t n = std::min<std::size_t>(count > 0 ? static_cast<std::size_t>(count) : 0,
                                                points.size() - start);
    fn(points.subspan(start, n));
    start += n;
  }
}

// For 1, 4 and 8 bits a component is a palette index. Pixels of 15 and 16 bits are reduced to 4
// bits per colour, those of 24 and 32 keep 8. The result 0 marks a depth that WriteImageObject
// turns down.
int BitsPerComponent(int bits_per_pixel) {
  switch (bits_per_pixel) {
    case 1:
      return 1;
    case 4:
    case 15:
    case 16:
      return 4;
    case 8:
    case 24:
    case 32:
      return 8;
    default:
      return 0;
  }
}

bool PositiveFinite(double v) { return std::isfinite(v) && v > 0; }

}  // namespace

TsgPDFExport::TsgPDFExport(const TsgExportSource& image)
    : TsgSimpleExport(image),
      nibbles_(image_lines_.Buffer()),
      spill_(std::make_shared<TpdfSpill>()) {
  SetLayoutExportMode(static_cast<std::uint8_t>(TsgLayoutExportMode::AllPaperSpaces));
  // The base constructor could not yet see this writer's unit.
  Image().SetUnitSize(UnitSize());
}

// Values are stored unchecked here; SaveToStreamCustom rejects an unusable quality or page size.
// The single margin setting goes to all four sides.
void TsgPDFExport::ApplyParams(const TsgExportParams& params) {
  TsgSimpleExport::ApplyParams(params);
  page_width_ = params.PageWidth;
  page_height_ = params.PageHeight;
  SetMargins(params.Margin, params.Margin, params.Margin, params.Margin);
  quality_ = params.Quality;
  Title = params.Title;
  Author = params.Author;
  Subject = params.Subject;
  Keywords = params.Keywords;
  SetUsePlotSettings(params.UsePlotSettings);
  searchable_text_ = params.SearchableText;
  pdf_layers_ = params.PdfLayers;
}

void TsgPDFExport::SaveToStreamCustom(std::ostream& stream) {
  // Checked before any line is built, since quality_ and the page size feed every conversion to
  // device units. The negated test also catches NaN, which would pass a plain comparison with
  // zero.
  if (!PositiveFinite(quality_) || quality_ > 1e6) {
    throw EsgExportError("The PDF quality must be a positive number");
  }
  if (!PositiveFinite(page_width_) || !PositiveFinite(page_height_) || page_width_ > 1e7 ||
      page_height_ > 1e7) {
    throw EsgExportError("The PDF page size must be positive");
  }
  // The lists and the store of their compressed data are let go however the
  // export ends: the memory at once, a temporary file with it.
  struct Release {
    TsgPDFExport& owner;
    ~Release() { owner.ReleaseLines(); }
  } release{*this};
  // The lists must start empty, because the cross-reference offsets are counted from their first
  // line.
  ReleaseLines();
  for (TpdfStrings* list : {&page_lines_, &resource_lines_, &image_lines_}) list->SetSpill(spill_);
  nibbles_.Retarget(image_lines_.Buffer());
  image_count_ = 0;
  // The page count must be known before the first line, as the object numbers follow from it: 1 to
  // 3 are the catalog, page tree and information, page k (from 0) is 2k + 4 with its content at 2k
  // + 5, the resources are 2n + 4 and images start at 2n + 5. Two pages give pages 4 and 6,
  // contents 5 and 7, resources 8 and a first image 9.
  page_count_ = static_cast<int>(PagesToExport().size());
  Image().SetSearchableText(searchable_text_);
  Image().SetLayerMarks(pdf_layers_);
  const long long n = page_count_;

  for (const char* line : {"%PDF-1.4", "1 0 obj", "<< /Type /Catalog", "/Pages 2 0 R", ">>",
                           "endobj", "2 0 obj", "<< /Type /Pages", "/Kids"}) {
    page_lines_.Add(line);
  }
  std::string kids = "[";
  for (long long k = 0; k < n; ++k) {
    if (k > 0) kids += ' ';
    AppendInt(kids, 2 * k + 4);
    kids += " 0 R";
  }
  kids += ']';
  page_lines_.Add(kids);
  std::string count = "/Count ";
  AppendInt(count, n);
  page_lines_.Add(count);
  page_lines_.Add(">>");
  page_lines_.Add("endobj");

  page_lines_.Add("3 0 obj");
  page_lines_.Add("<<");
  page_lines_.Add("/Title" + PdfInfoString(Title));
  page_lines_.Add("/Author" + PdfInfoString(Author));
  page_lines_.Add("/Creator" + PdfInfoString(Creator));
  page_lines_.Add("/Producer" + PdfInfoString(Producer));
  page_lines_.Add("/Subject" + PdfInfoString(Subject));
  page_lines_.Add("/Keywords" + PdfInfoString(Keywords));
  page_lines_.Add(">>");
  page_lines_.Add("endobj");

  // This object stays open during the export loop so that WriteImageObject can add an entry for
  // each image. The XObject dictionary is closed after the loop, the outer one after the text and
  // layer objects are written.
  resource_lines_.Add(ObjLine(2 * n + 4));
  resource_lines_.Add("<<");
  resource_lines_.Add("/XObject");
  resource_lines_.Add("<<");

  layer_groups_.clear();
  layer_group_index_.clear();
  used_text_font_[0] = used_text_font_[1] = false;
  try {
    RunExportLoop();
  } catch (...) {
    // Stops the compression of a page cut short before the error leaves.
    page_lines_.Clear();
    throw;
  }

  resource_lines_.Add(">>");
  // Content pieces after the first come last: the numbers of every other
  // object stay those of a page written as one stream.
  page_lines_.NumberPieces(WriteTextAndLayerObjects());
  resource_lines_.Add(">>");
  resource_lines_.Add("endobj");

  image_lines_.Add("xref");
  // The table's header line needs the number of entries, known only after the scan below. An empty
  // line keeps its place until Replace fills it; it lies after "xref", so its length shifts no
  // offset.
  const std::size_t size_line = image_lines_.Count();
  image_lines_.Add("");
  image_lines_.Add("0000000000 65535 f");

  // Cross-reference entries: the offset of every object header, counting CR LF
  // after each line, up to the "xref" line, in the order of the object numbers
  // (the pieces of split page content come in the file before objects of
  // lower numbers).
  std::vector<unsigned long long> offsets;  // by object number - 1
  std::vector<bool> seen;
  unsigned long long offset = 0;
  unsigned long long xref_offset = 0;
  bool found_xref = false;
  for (const TpdfStrings* list : {&page_lines_, &resource_lines_, &image_lines_}) {
    for (std::size_t i = 0; i < list->Count() && !found_xref; ++i) {
      // Data entries add their size to the offset but are not searched, since compressed bytes are
      // not object headers.
      if (!list->IsData(i)) {
        const std::string& line = (*list)[i];
        if (line == "xref") {
          xref_offset = offset;
          found_xref = true;
          break;
        }
        // The suffix alone is six characters, so a longer line has something in front of it, which
        // must parse as a number ending at the space: "12 0 obj" gives 12.
        if (line.size() > 6 && line.ends_with(" 0 obj")) {
          std::size_t number = 0;
          const auto parsed = std::from_chars(line.data(), line.data() + line.size(), number);
          if (parsed.ec != std::errc() || number == 0 || *parsed.ptr != ' ') {
            throw EsgExportError("PDF object without a number");
          }
          // Objects can appear out of number order, so the table grows to the highest number met
          // and seen tells a filled slot from one that is still open.
          if (number > offsets.size()) {
            offsets.resize(number);
            seen.resize(number);
          }
          offsets[number - 1] = offset;
          seen[number - 1] = true;
        }
      }
      offset += list->Size(i) + 2;
    }
    if (found_xref) break;
  }
  std::vector<std::string> entries;
  for (std::size_t k = 0; k < offsets.size(); ++k) {
    // The table is written as one unbroken run from object 0, so each number up to the highest
    // needs an object; a gap stops the export.
    if (!seen[k]) throw EsgExportError("PDF object numbers with a gap");
    std::string entry = std::to_string(offsets[k]);
    // An entry has a fixed width of 20 bytes with its line end: ten digits, a space, five digits,
    // a space, the letter and CR LF. Object 1 follows "%PDF-1.4" and its line end, so its offset
    // 10 becomes "0000000010 00000 n".
    entry.insert(0, entry.size() < 10 ? 10 - entry.size() : 0, '0');
    entry += " 00000 n";
    entries.push_back(std::move(entry));
  }
  for (std::string& entry : entries) image_lines_.Add(entry);
  // One more than the objects found, for the free entry of object 0. The trailer's /Size has to
  // give the same number.
  std::string size = "0 ";
  AppendInt(size, static_cast<long long>(entries.size()) + 1);
  image_lines_.Replace(size_line, size);

  image_lines_.Add("trailer");
  std::string trailer_size = "<< /Size ";
  AppendInt(trailer_size, static_cast<long long>(entries.size()) + 1);
  image_lines_.Add(trailer_size);
  image_lines_.Add("/Root 1 0 R");
  image_lines_.Add("/Info 3 0 R");
  image_lines_.Add(">>");
  image_lines_.Add("startxref");
  image_lines_.Add(std::to_string(xref_offset));

  // The lists go out in the order the scan walked them; any other order would make the offsets
  // wrong.
  page_lines_.WriteTo(stream);
  resource_lines_.WriteTo(stream);
  image_lines_.WriteTo(stream);
  stream.write("%%EOF", 5);
}

void TsgPDFExport::ReleaseLines() {
  page_lines_.Clear();
  resource_lines_.Clear();
  image_lines_.Clear();
  spill_->Reset();
}

// Writes the page dictionary complete, then opens its content stream, which stays open until
// EndPage. contents_line_ remembers the place of the /Contents line, in front of which
// ComputeOutputRect later inserts the media box.
void TsgPDFExport::BeginPage(int page) {
  paper_width_ = page_width_;
  paper_height_ = page_height_;
  plot_paper_.reset();
  if (UsePlotSettings()) {
    const int layout = Image().CurrentLayoutIndex();
    if (const auto paper = Image().LayoutPaper(layout)) {
      // A paper size the file got wrong keeps the page of the settings.
      if (PositiveFinite(paper->Width) && PositiveFinite(paper->Height) && paper->Width < 1e7 &&
          paper->Height < 1e7) {
        // The stored paper is not yet rotated, so a quarter turn either way swaps its sides: 210 x
        // 297 becomes 297 x 210. Setting plot_paper_ is also what makes ComputeOutputRect use the
        // plot margins instead of the export's own.
        const bool turned = paper->Rotation == 1 || paper->Rotation == 3;
        paper_width_ = turned ? paper->Height : paper->Width;
        paper_height_ = turned ? paper->Width : paper->Height;
        plot_paper_ = *paper;
      }
    }
  }
  const long long k = page;
  const long long n = page_count_;
  page_lines_.Add(ObjLine(2 * k + 4));
  page_lines_.Add("<< /Type /Page");
  page_lines_.Add("/Parent 2 0 R");
  contents_line_ = page_lines_.Count();
  std::string contents = "/Contents ";
  AppendInt(contents, 2 * k + 5);
  contents += " 0 R";
  page_lines_.Add(contents);
  std::string resources = "/Resources ";
  AppendInt(resources, 2 * n + 4);
  resources += " 0 R";
  page_lines_.Add(resources);
  page_lines_.Add(">>");
  page_lines_.Add("endobj");
  page_lines_.Add(ObjLine(2 * k + 5));
  page_lines_.Add("<<");
  page_lines_.BeginSplitStream(contents_line_, content_piece_size_);
  // Each page's content starts with a fresh graphics state, so nothing cached from the page before
  // may be relied on. A width of -1 matches no ordinary pen, which makes the first path write its
  // width even when that is 0.
  current_line_width_ = -1.0;
  save_depth_ = 0;
  wanted_layer_ = -1;
  open_layer_ = -1;

  const std::uint32_t background = Image().BackgroundColor();
  // White needs no fill, as it is the colour of the empty page. Any other background is painted
  // over the whole paper first, so that everything drawn later lies on top of it; the high byte of
  // the colour is ignored.
  if ((background & 0xFFFFFF) != 0xFFFFFF) {
    SetFillColor(background);
    const TRect page_rect{0, 0, RoundInt(paper_width_ / kMMPerPoint / quality_),
                          RoundInt(paper_height_ / kMMPerPoint / quality_)};
    FillRects(std::span<const TRect>(&page_rect, 1));
  }
}

void TsgPDFExport::EndPage(int /*page*/) {
  // Content that saved the graphics state without restoring it is closed here,
  // so the next page starts clean.
  CloseLayerMark();
  // The layer mark is closed before this loop because it was opened inside the innermost saved
  // state, and marks and states must nest.
  for (; save_depth_ > 0; --save_depth_) WriteOp("Q");
  page_lines_.EndStream();
}

// size_mm is meant for the larger side of the drawing box. The target size has to be set before
// the base class works out the rectangle.
TRect TsgPDFExport::Fit(double size_mm) {
  SetTargetSize(RoundInt(size_mm / quality_));
  return TsgSimpleExport::ComputeOutputRect();
}

TRect TsgPDFExport::PlotPaperRect(const TsgLayoutPaper& paper) {
  // The printable part of the paper in device units; the drawing box (the
  // layout's printable area, or for model space its extents) is fitted into
  // it and centred, keeping its proportions.
  const double unit = 1.0 / (kMMPerPoint * quality_);
  // The margins apply to the paper as plotted, so they go with the already swapped paper_width_
  // and paper_height_. At a quality of 0.025 a millimetre is about 113.39 units, and a 10 mm
  // margin is about 1134.
  const double left = paper.MarginLeft * unit;
  const double bottom = paper.MarginBottom * unit;
  const double right = (paper_width_ - paper.MarginRight) * unit;
  const double top = (paper_height_ - paper.MarginTop) * unit;
  const TFRect box = GetDrawBox();
  const double bw = box.Right() - box.Left();
  const double bh = std::fabs(box.Top() - box.Bottom());
  double sw = right - left, sh = top - bottom;
  // A box without two positive, finite sides fills the whole printable area. Otherwise the smaller
  // ratio wins: a 100 x 100 box in an area of 200 x 280 is scaled by 2 to 200 x 200, leaving 40
  // free above and below.
  if (bw > 0 && bh > 0 && std::isfinite(bw) && std::isfinite(bh)) {
    const double s = std::min(sw / bw, sh / bh);
    sw = bw * s;
    sh = bh * s;
  }
  const double cx = (left + right) / 2, cy = (bottom + top) / 2;
  return TRect{RoundInt(cx - sw / 2), RoundInt(cy - sh / 2), RoundInt(cx + sw / 2),
               RoundInt(cy + sh / 2)};
}

// Besides returning the rectangle this completes the page dictionary, so it has to run once for
// each page: a second call would insert a second /MediaBox line.
TRect TsgPDFExport::ComputeOutputRect() {
  SetUnitsPerMM(72.0 / 25.4);
  const double w = paper_width_;
  const double h = paper_height_;
  const double k = kMMPerPoint;
  const double q = quality_;
  TRect rect;
  if (plot_paper_) {
    rect = PlotPaperRect(*plot_paper_);
  } else {
    const double l = margin_left_;
    const double t = margin_top_;
    const double r = margin_right_;
    const double b = margin_bottom_;
    const TFRect box = GetDrawBox();
    double box_width = box.Right() - box.Left();
    double box_height = std::fabs(box.Top() - box.Bottom());
    // An unusable side counts as 0 and drops out of the scale below, leaving the other side to
    // decide. The height is already an absolute value, so only the width can be negative.
    if (!std::isfinite(box_width) || box_width < 0) box_width = 0;
    if (!std::isfinite(box_height)) box_height = 0;
    // The box, aspect kept, as large as the printable area holds: the scale
    // is the smaller of the two side ratios, and the fit is given by the
    // larger side.
    const double printable_w = std::max(0.0, w - std::fabs(l + r));
    const double printable_h = std::max(0.0, h - std::fabs(t + b));
    // For A4 portrait with 5 mm margins the printable area is 200 x 287. A box of 400 x 287 gives
    // ratios 0.5 and 1, so the scale is 0.5 and the larger side is fitted to 200 mm.
    double scale = 0;
    if (box_width > 0 && box_height > 0)
      scale = std::min(printable_w / box_width, printable_h / box_height);
    else if (box_width > 0)
      scale = printable_w / box_width;
    else if (box_height > 0)
      scale = printable_h / box_height;
    const double larger = std::max(box_width, box_height);
    // A box with no size at all has no scale; the printable height then serves as the target.
    rect = Fit(larger > 0 && std::isfinite(scale) ? scale * larger : printable_h);
    const std::int32_t width = rect.Right - rect.Left;
    const std::int32_t height = rect.Bottom - rect.Top;
    // Centres the rectangle on the page: one from 0 to 20000 on a page 23811 units wide gets left
    // = 11906 - 10000 = 1906. The margins only limit the size, so unequal ones do not shift the
    // drawing.
    const std::int32_t left =
        RoundInt(w / k / q / 2) - RoundInt((static_cast<double>(rect.Left) + rect.Right) / 2);
    const std::int32_t top =
        RoundInt(h / k / q / 2) - RoundInt((static_cast<double>(rect.Top) + rect.Bottom) / 2);
    rect = TRect{left, top, left + width, top + height};
  }

  // The media box is in points whatever the quality; A4 portrait is 595.28 by 841.89.
  std::string media = "/MediaBox [0 0 ";
  AppendFixed2(media, static_cast<long double>(w) / (25.4L / 72.0L));
  media += ' ';
  AppendFixed2(media, static_cast<long double>(h) / (25.4L / 72.0L));
  media += ']';
  page_lines_.Insert(contents_line_, std::move(media));
  // The insertion pushed the /Contents line down by one, and contents_line_ has to keep pointing
  // at it.
  ++contents_line_;
  return rect;
}

// --- content operators ------------------------------------------------------

void TsgPDFExport::WriteOp(const char* op) {
  page_lines_.Line().append(op);
  page_lines_.EndLine();
}

bool TsgPDFExport::WritePath(std::span<const TPoint> points) {
  // False tells the caller that no path was begun, so it must not write a painting operator.
  if (points.empty()) return false;
  // The width has to come before the first point, because PDF allows no state operators between
  // building a path and painting it. Later rings of the same poly-polygon find the width already
  // set and add only points.
  if (PenWidth() != current_line_width_) {
    std::string& line = page_lines_.Line();
    AppendFixed2(line, PenWidth());
    line.append(" w");
    page_lines_.EndLine();
    current_line_width_ = PenWidth();
  }
  // Longer paths drop points that repeat the one before: A A B B C is written as A, B, C. With one
  // or two points everything is kept, so that a segment of equal points does not shrink to a lone
  // move.
  const bool keep_all = points.size() <= 2;
  TPoint last{};
  for (std::size_t i = 0; i < points.size(); ++i) {
    const TPoint& p = points[i];
    if (i > 0 && !keep_all && p == last) continue;
    WritePointLine(p, i == 0 ? 'm' : 'l');
    last = p;
  }
  return true;
}

void TsgPDFExport::WritePointLine(TPoint point, char op) {
  // Built whole and added at once: page content is mostly these lines.
  if (!(point_scale_.Scale() == quality_)) point_scale_ = TFixed2Scale(quality_);
  // Room for two numbers, two spaces, the operator and the line end.
  char text[2 * kFixed2Room + 8];
  std::size_t n = point_scale_.Write(text, point.X);
  // A result of 0 means the quick formatter did not write the number. Nothing has reached the page
  // list by then, so the long double version below can write the whole line without leaving half
  // of one behind.
  if (n != 0) {
    text[n++] = ' ';
    const std::size_t m = point_scale_.Write(text + n, point.Y);
    if (m != 0) {
      n += m;
      text[n++] = ' ';
      text[n++] = op;
      text[n++] = '\r';
      text[n++] = '\n';
      page_lines_.AddEnded(std::string_view(text, n));
      return;
    }
  }
  const long double q = quality_;
  std::string& line = page_lines_.Line();
  AppendFixed2(line, point.X * q);
  line.push_back(' ');
  AppendFixed2(line, point.Y * q);
  line.push_back(' ');
  line.push_back(op);
  page_lines_.EndLine();
}

// Puts the width back to 0 after a thick path has been painted. It must follow the painting
// operator, which uses the width in force at that moment.
void TsgPDFExport::ResetLineWidth() {
  if (current_line_width_ > 0) {
    WriteOp("0 w");
    current_line_width_ = 0;
  }
}

void TsgPDFExport::Pixel(TPoint point, std::uint32_t colour) { WriteDot(point, &colour); }

void TsgPDFExport::WriteDot(TPoint point, const std::uint32_t* colour) {
  OpenLayerMark();
  // Bracketed, so that width, cap and colour go back to what the writer's
  // caches hold.
  WriteOp("q");
  std::string& line = page_lines_.Line();
  // With a real pen width the dot is a zero-length segment with round caps (1 J), which shows as a
  // disc as wide as the pen. Without one it is a filled square of one device unit.
  if (PenWidth() > 0) {
    AppendFixed2(line, PenWidth());
    line.append(" w 1 J");
    page_lines_.EndLine();
    if (colour) WriteColor(*colour, "RG");
    for (const char op : {'m', 'l'}) WritePointLine(point, op);
    WriteOp("S");
  } else {
    line.append("0 w");
    page_lines_.EndLine();
    // The square is filled, not stroked, so the colour must be set with the fill operator. When
    // the caller gives none, the pen colour is carried over, unless it lies above 0xFFFFFF and so
    // is no plain RGB value; then the current fill colour stays.
    if (colour) {
      WriteColor(*colour, "rg");
    } else if (PenColor() <= 0xFFFFFF) {
      WriteColor(PenColor(), "rg");
    }
    WriteRect(TRect{point.X, point.Y, point.X + 1, point.Y + 1});
    WriteOp("f");
  }
  WriteOp("Q");
}

void TsgPDFExport::Polyline(std::span<const TPoint> points) {
  if (points.empty()) return;
  // A path that stays on one point (the dots of line types and hatch
  // patterns) is drawn as a dot: a zero-length segment with butt caps shows
  // in lenient viewers only.
  if (std::all_of(points.begin(), points.end(),
                  [&](const TPoint& p) { return p == points.front(); })) {
    WriteDot(points.front(), nullptr);
    return;
  }
  OpenLayerMark();
  if (!WritePath(points)) return;
  WriteOp("S");
  ResetLineWidth();
}

void TsgPDFExport::Polygon(std::span<const TPoint> points) {
  if (points.empty()) return;
  OpenLayerMark();
  if (!WritePath(points)) return;
  // Filling closes an open outline by itself, so the first point need not be repeated at the end.
  WriteOp("f");
  ResetLineWidth();
}

void TsgPDFExport::PolyPolyline(std::span<const TPoint> points,
                                std::span<const std::int32_t> counts) {
  // Each ring is stroked as a path of its own, so a ring of a single point still comes out as a
  // dot and an empty one is skipped.
  ForEachRing(points, counts, [this](std::span<const TPoint> ring) { Polyline(ring); });
}

void TsgPDFExport::PolyPolygon(std::span<const TPoint> points,
                               std::span<const std::int32_t> counts) {
  bool any = false;
  // The mark is opened before the first ring, since marked content may not begin in the middle of
  // a path.
  if (!points.empty() && !counts.empty()) OpenLayerMark();
  ForEachRing(points, counts, [this, &any](std::span<const TPoint> ring) {
    if (WritePath(ring)) {
      WriteOp("h");
      any = true;
    }
  });
  if (!any) return;
  // All rings form one path with a single fill. Under even-odd (f*) a ring inside another becomes
  // a hole; under the winding rule (f) overlapping glyph contours that turn the same way stay
  // solid.
  WriteOp(winding_fill_ ? "f" : "f*");
  ResetLineWidth();
}

void TsgPDFExport::WriteRect(const TRect& rect) {
  const long double q = quality_;
  std::string& line = page_lines_.Line();
  AppendFixed2(line, rect.Left * q);
  line.push_back(' ');
  AppendFixed2(line, rect.Top * q);
  line.push_back(' ');
  // The subtraction is done in long double because the difference of two 32-bit coordinates may
  // not fit in 32 bits. Top is the smaller y, which makes it the lower edge that the re operator
  // expects.
  AppendFixed2(line, (static_cast<long double>(rect.Right) - rect.Left) * q);
  line.push_back(' ');
  AppendFixed2(line, (static_cast<long double>(rect.Bottom) - rect.Top) * q);
  line.append(" re");
  page_lines_.EndLine();
}

void TsgPDFExport::FillRects(std::span<const TRect> rects) {
  if (rects.empty()) return;
  OpenLayerMark();
  for (const TRect& rect : rects) WriteRect(rect);
  WriteOp("f");
}

void TsgPDFExport::ClipRects(std::span<const TRect> rects) {
  // An empty list is an empty clip: nothing after it may show.
  if (rects.empty()) {
    WriteRect(TRect{});
  } else {
    for (const TRect& rect : rects) WriteRect(rect);
  }
  // W intersects the path with the current clip, and n ends the path without painting it. The clip
  // can only shrink until a Q brings the earlier one back, so clipping belongs between SaveState
  // and RestoreState.
  WriteOp("W n");
}

void TsgPDFExport::SaveState() {
  // A mark may not straddle a change of saved state. It is closed here, and the next primitive
  // opens it again inside the new state.
  CloseLayerMark();
  WriteOp("q");
  ++save_depth_;
}

void TsgPDFExport::RestoreState() {
  // A restore without a save would make the page unreadable; it is dropped.
  if (save_depth_ == 0) return;
  CloseLayerMark();
  WriteOp("Q");
  --save_depth_;
}

namespace {

// "0.00" ... "1.00": a colour component of 0..255 as the writer formats it,
// made once, since colours change with nearly every entity.
struct ComponentTexts {
  std::array<std::array<char, 4>, 256> text{};
  ComponentTexts() {
    for (int c = 0; c < 256; ++c) {
      // Values from 0 to 1 take exactly four characters, for example 128 gives "0.50", which is
      // why four bytes are copied here and in ComponentText with no terminator.
      const std::string s = FormatFixed2(c / 255.0L);
      std::copy_n(s.data(), 4, text[static_cast<std::size_t>(c)].data());
    }
  }
};

char* ComponentText(char* out, std::uint32_t component) {
  static const ComponentTexts texts;
  std::memcpy(out, texts.text[component & 0xFF].data(), 4);
  return out + 4;
}

}  // namespace

void TsgPDFExport::WriteColor(std::uint32_t rgb, const char* op) {
  // "r g b OP" built whole: colours change with nearly every entity.
  char text[32];
  char* p = text;
  // Red sits in the low byte, so the shifts bring up red, green and blue in turn, and
  // ComponentText masks off the rest: 0x0000FF with rg becomes "1.00 0.00 0.00 rg".
  for (const std::uint32_t component : {rgb, rgb >> 8, rgb >> 16}) {
    p = ComponentText(p, component);
    *p++ = ' ';
  }
  const std::size_t op_size = std::strlen(op);
  std::memcpy(p, op, std::min<std::size_t>(op_size, 2));
  p += std::min<std::size_t>(op_size, 2);
  *p++ = '\r';
  *p++ = '\n';
  page_lines_.AddEnded(std::string_view(text, static_cast<std::size_t>(p - text)));
}

void TsgPDFExport::SetFillColor(std::uint32_t rgb) { WriteColor(rgb, "rg"); }

void TsgPDFExport::SetStrokeColor(std::uint32_t rgb) { WriteColor(rgb, "RG"); }

// --- images ---------------------------------------------------------------------

long long TsgPDFExport::WriteImageObject(const TsgBitmap& bitmap) {
  if (!bitmap.IsConsistent()) return -1;
  // The refusals all come before the first line is added, so a bitmap that is turned down leaves
  // no trace in the lists. Bitmaps of 5 pixels or fewer on either side are among them.
  if (bitmap.Width <= 5 || bitmap.Height <= 5 || IsTooLarge(bitmap)) return -1;
  const int bpc = BitsPerComponent(bitmap.BitsPerPixel);
  if (bpc == 0) return -1;
  // An indexed bitmap needs a palette; more entries than its indices can reach
  // are not written (a colour table longer than 256 entries is not valid PDF).
  std::size_t entries = 0;
  if (bitmap.IsIndexed()) {
    entries = std::min<std::size_t>(bitmap.Palette.size(), std::size_t{1} << bitmap.BitsPerPixel);
    if (entries == 0) return -1;
  }

  // image_count_ grows only in PlaceImage, so each number returned from here must be placed before
  // the next image is written; otherwise two objects would share a number.
  const long long number = 2LL * page_count_ + 5 + image_count_;
  std::string resource = " /Im";
  AppendInt(resource, number);
  resource += ' ';
  AppendInt(resource, number);
  resource += " 0 R";
  resource_lines_.Add(resource);

  image_lines_.Add(ObjLine(number));
  std::string header = "<< /Type /XObject /Subtype /Image /Width ";
  AppendInt(header, bitmap.Width);
  header += " /Height ";
  AppendInt(header, bitmap.Height);
  image_lines_.Add(header);
  std::string bits = "/BitsPerComponent ";
  AppendInt(bits, bpc);
  image_lines_.Add(bits);
  if (bitmap.IsIndexed()) {
    std::string space = "/ColorSpace [/Indexed /DeviceRGB ";
    AppendInt(space, static_cast<long long>(entries) - 1);
    image_lines_.Add(space);
    const std::size_t group = entries <= 16 ? 4 : 16;
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string line(1, '<');
    for (std::size_t i = 0; i < entries; ++i) {
      // Breaks the line whenever the remaining entries fill whole groups, so an uneven rest comes
      // first: 10 entries in groups of 4 are written as 2, 4 and 4. Blanks and line ends inside a
      // hexadecimal string are ignored.
      if ((entries - i) % group == 0) {
        image_lines_.Add(line);
        line.clear();
      }
      const std::uint32_t c = bitmap.Palette[i];
      const std::uint8_t rgb[3] = {static_cast<std::uint8_t>(c & 0xFF),
                                   static_cast<std::uint8_t>((c >> 8) & 0xFF),
                                   static_cast<std::uint8_t>((c >> 16) & 0xFF)};
      line.push_back(' ');
      for (std::uint8_t v : rgb) {
        line.push_back(kHex[v >> 4]);
        line.push_back(kHex[v & 0xF]);
      }
    }
    if (!line.empty()) image_lines_.Add(line);
    image_lines_.Add(">]");
  } else {
    image_lines_.Add("/ColorSpace /DeviceRGB");
  }
  image_lines_.BeginStream();
  WriteImageData(bitmap, bpc);
  image_lines_.EndStream();
  return number;
}

void TsgPDFExport::PlaceImage(long long number, const std::string& matrix) {
  OpenLayerMark();
  // The matrix changes the coordinate system for everything after it, so q and Q confine it to
  // this one image.
  WriteOp("q");
  page_lines_.Line().append(matrix);
  page_lines_.EndLine();
  std::string& draw = page_lines_.Line();
  draw += "/Im";
  AppendInt(draw, number);
  draw += " Do";
  page_lines_.EndLine();
  WriteOp("Q");
  ++image_count_;
}

void TsgPDFExport::DrawImage(const TRect& rect, const TsgBitmap& bitmap) {
  const long long number = WriteImageObject(bitmap);
  if (number < 0) return;
  const long double q = quality_;
  std::string cm;
  // An image fills the unit square, and the matrix stretches that square to the rectangle's width
  // and height and moves it to the lower left corner.
  AppendFixed2(cm, (static_cast<long double>(rect.Right) - rect.Left) * q);
  cm += " 0 0 ";
  AppendFixed2(cm, (static_cast<long double>(rect.Bottom) - rect.Top) * q);
  cm += ' ';
  AppendFixed2(cm, rect.Left * q);
  cm += ' ';
  AppendFixed2(cm, rect.Top * q);
  cm += " cm";
  PlaceImage(number, cm);
}

void TsgPDFExport::DrawImagePoints(std::span<const TPoint> corners, const TsgBitmap& bitmap) {
  if (corners.size() < 3) {
    TsgSimpleExport::DrawImagePoints(corners, bitmap);
    return;
  }
  // Corners: lower left, lower right, upper left (then upper right). The
  // image's unit square goes onto that parallelogram, so rotated, skewed and
  // mirrored images keep their shape. An upright image takes the plain
  // rectangle placement.
  const TPoint& o = corners[0];
  const long double ax = static_cast<long double>(corners[1].X) - o.X;
  const long double ay = static_cast<long double>(corners[1].Y) - o.Y;
  const long double bx = static_cast<long double>(corners[2].X) - o.X;
  const long double by = static_cast<long double>(corners[2].Y) - o.Y;
  if (ay == 0 && bx == 0 && ax >= 0 && by >= 0) {
    TsgSimpleExport::DrawImagePoints(corners, bitmap);
    return;
  }
  const long long number = WriteImageObject(bitmap);
  if (number < 0) return;
  const long double q = quality_;
  std::string cm;
  // The first two pairs are the images of the unit square's sides, the last is its origin. Corners
  // (0,0), (0,100), (-50,0) give 0 100 -50 0 0 0 before scaling, a quarter turn to the left.
  for (long double v : {ax * q, ay * q, bx * q, by * q, o.X * q, o.Y * q}) {
    AppendFixed2(cm, v);
    cm += ' ';
  }
  cm += "cm";
  PlaceImage(number, cm);
}

void TsgPDFExport::WriteImageData(const TsgBitmap& bitmap, int /*bits_per_component*/) {
  std::string& out = image_lines_.Buffer();
  const auto w = static_cast<std::size_t>(bitmap.Width);
  const auto h = static_cast<std::size_t>(bitmap.Height);
  // Rows are compressed as they accumulate; the buffer needs room for a chunk.
  out.reserve(std::min<std::size_t>(h * (static_cast<std::size_t>(bitmap.BitsPerPixel) * w / 8 + 1),
                                    std::size_t{2} << 20));
  nibbles_.Retarget(out);
  for (std::int32_t y = 0; y < bitmap.Height; ++y) {
    const std::uint8_t* row = bitmap.Row(y);
    switch (bitmap.BitsPerPixel) {
      case 1:
      case 4:
      case 8:
        // Only the bytes that hold pixels are copied; padding at the end of a stored row would
        // shift the rows after it.
        out.append(reinterpret_cast<const char*>(row),
                   TsgBitmap::MinStride(bitmap.Width, bitmap.BitsPerPixel));
        break;
      case 24:
      case 32: {
        const std::size_t step = bitmap.BitsPerPixel / 8;
        for (std::size_t x = 0; x < w; ++x) {
          const std::uint8_t* p = row + x * step;
          // Pixels are stored blue, green, red, and PDF wants red first. The fourth byte of a
          // 32-bit pixel is dropped.
          out.push_back(static_cast<char>(p[2]));
          out.push_back(static_cast<char>(p[1]));
          out.push_back(static_cast<char>(p[0]));
        }
        break;
      }
      case 15:
      case 16: {
        for (std::size_t x = 0; x < w; ++x) {
          // The low byte comes first. 16-bit pixels hold 5, 6 and 5 bits for red, green and blue,
          // 15-bit ones 5 each, and the shifts keep the top four bits of each colour: 0xF800 at 16
          // bits gives the nibbles F, 0, 0.
          const unsigned v = row[2 * x] | (static_cast<unsigned>(row[2 * x + 1]) << 8);
          if (bitmap.BitsPerPixel == 16) {
            nibbles_.PutNibble(static_cast<std::uint8_t>((v >> 12) & 0xF));
            nibbles_.PutNibble(static_cast<std::uint8_t>((v >> 7) & 0xF));
            nibbles_.PutNibble(static_cast<std::uint8_t>((v >> 1) & 0xF));
          } else {
            nibbles_.PutNibble(static_cast<std::uint8_t>((v >> 11) & 0xF));
            nibbles_.PutNibble(static_cast<std::uint8_t>((v >> 6) & 0xF));
            nibbles_.PutNibble(static_cast<std::uint8_t>((v >> 1) & 0xF));
          }
        }
        // An odd pixel count leaves half a byte: padded with a zero nibble.
        nibbles_.Flush();
        break;
      }
      default:
        break;
    }
    // Runs after each finished row, once any half byte has been flushed, so a large image need not
    // sit uncompressed in the buffer as a whole.
    image_lines_.Pump();
  }
}

}  // namespace plotwright
