/*
 * Turns a compressed plot-style table into styles that can be looked up by colour index, by name
 * or by RGB value, and applies a style to a colour. Loading runs one way: the file's bytes are
 * checked and inflated, the text becomes a tree of nodes, and the tree becomes a table that
 * callers receive as const. Two table names can also be built without a file. Problems found in a
 * table's data are thrown as EsgPlotStyleError, while lookups that find nothing return null.
 * Colours are held with red in the low byte and blue in the third.
 */
#include "render/plot_style.h"

#include <zlib.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>

#include "model/colors.h"

namespace plotwright {

namespace {

// Every table file begins with this line pair; the version names the kind.
constexpr std::string_view kMagic = "PIAFILEVERSION_2.0,";
constexpr std::size_t kHeaderSize = 60;  // 48 bytes of text, three 32-bit values
// Real tables are a few tens of kilobytes of text.
constexpr std::size_t kMaxTextSize = 8u << 20;
constexpr std::size_t kMaxFileSize = 16u << 20;
// Sections that may be open at once below the root; a ninth level is refused.
constexpr int kMaxDepth = 8;
constexpr std::size_t kMaxNodes = 200000;

// Assembles the value byte by byte, so neither the alignment of p nor the byte order of the
// machine matters: 78 56 34 12 gives 0x12345678.
std::uint32_t ReadLE32(const std::uint8_t* p) {
  return p[0] | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) |
         (std::uint32_t{p[3]} << 24);
}

// ASCII only and independent of the locale; other bytes pass unchanged, so accented letters must
// match exactly.
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

// Carriage return counts as blank, so lines split at LF read the same when the text uses CR LF.
// The result is a view into the caller's text.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r'))
    s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

// One "key=value" or "key{ ... }" of the text.
struct Node {
  std::string Key;
  std::string Value;
  std::vector<Node> Children;
};

// The first match wins when a key occurs twice. The pointer refers into node's own list.
const Node* Child(const Node& node, std::string_view key) {
  for (const Node& c : node.Children)
    if (EqualNoCase(c.Key, key)) return &c;
  return nullptr;
}

// A missing key and an empty value both give an empty view, which the number parsers reject, so
// callers keep their defaults. The view lasts only as long as the tree.
std::string_view ValueOf(const Node& node, std::string_view key) {
  const Node* c = Child(node, key);
  return c ? std::string_view(c->Value) : std::string_view();
}

// The whole trimmed text has to be a number: "12x" fails although from_chars stops there without
// an error. out may have been changed even then, so it counts only after true.
bool ParseLong(std::string_view text, long long& out) {
  text = Trim(text);
  if (text.empty()) return false;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && end == text.data() + text.size();
}

// from_chars always takes "." as the decimal point, whatever the locale. It also accepts "inf" and
// "nan", hence the finite check.
bool ParseDouble(std::string_view text, double& out) {
  text = Trim(text);
  if (text.empty()) return false;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && end == text.data() + text.size() && std::isfinite(out);
}

Node ParseTree(std::string_view text) {
  Node root;
  // The innermost open section is at the back. These pointers stay valid because children are
  // added only to that section, so a list holding an open node does not grow until the node is
  // closed.
  std::vector<Node*> stack{&root};
  std::size_t nodes = 0;
  std::size_t line_number = 0;
  while (!text.empty()) {
    const std::size_t eol = text.find('\n');
    std::string_view line = Trim(text.substr(0, eol));
    text.remove_prefix(eol == std::string_view::npos ? text.size() : eol + 1);
    ++line_number;
    if (line.empty()) continue;
    if (line == "}") {
      // Only the root is left, so there is no section for this brace to close.
      if (stack.size() == 1)
        throw EsgPlotStyleError("unbalanced \"}\" in line " + std::to_string(line_number));
      stack.pop_back();
      continue;
    }
    if (++nodes > kMaxNodes) throw EsgPlotStyleError("too many entries");
    const std::size_t eq = line.find('=');
    // A line with "=" is an entry even if it ends in "{", so a name such as "a{" stays a value.
    if (line.back() == '{' && (eq == std::string_view::npos || eq > line.size() - 1)) {
      if (static_cast<int>(stack.size()) > kMaxDepth) throw EsgPlotStyleError("nested too deeply");
      Node& child = stack.back()->Children.emplace_back();
      child.Key = std::string(Trim(line.substr(0, line.size() - 1)));
      stack.push_back(&child);
      continue;
    }
    // Without a section brace a line needs "=" with a key before it; line is already trimmed, so
    // eq is 0 exactly when the key is missing.
    if (eq == std::string_view::npos || eq == 0)
      throw EsgPlotStyleError("unreadable line " + std::to_string(line_number));
    Node& child = stack.back()->Children.emplace_back();
    child.Key = std::string(Trim(line.substr(0, eq)));
    std::string_view value = Trim(line.substr(eq + 1));
    // Strings open with a quote that is not always closed.
    if (!value.empty() && value.front() == '"') {
      // Removes the opening quote first and the closing one only if it is there: both "Color_1 and
      // "Color_1" give Color_1, and a lone quote gives an empty value.
      value.remove_prefix(1);
      if (!value.empty() && value.back() == '"') value.remove_suffix(1);
    }
    child.Value = std::string(value);
  }
  if (stack.size() != 1) throw EsgPlotStyleError("a section is not closed");
  return root;
}

// Expands a zlib stream. expected only sets the first buffer size; the buffer grows up to
// kMaxTextSize when the stream holds more, and the caller compares the final length.
std::string Inflate(std::span<const std::uint8_t> packed, std::size_t expected) {
  std::string out;
  out.resize(std::min(expected, kMaxTextSize));
  z_stream z{};
  if (inflateInit(&z) != Z_OK) throw EsgPlotStyleError("cannot start decompression");
  z.next_in = const_cast<Bytef*>(packed.data());
  z.avail_in = static_cast<uInt>(packed.size());
  std::size_t produced = 0;
  int rc = Z_OK;
  while (rc == Z_OK) {
    if (produced == out.size()) {
      if (out.size() >= kMaxTextSize) break;
      // At least 4096, because doubling an expected size of 0 would never make room.
      out.resize(std::min(kMaxTextSize, std::max<std::size_t>(out.size() * 2, 4096)));
    }
    z.next_out = reinterpret_cast<Bytef*>(out.data() + produced);
    z.avail_out = static_cast<uInt>(out.size() - produced);
    // Input that ends early gives Z_BUF_ERROR on a call that can make no progress, which ends the
    // loop and is reported below as damage.
    rc = inflate(&z, Z_NO_FLUSH);
    produced = out.size() - z.avail_out;
    if (rc == Z_BUF_ERROR && z.avail_in == 0) break;
  }
  inflateEnd(&z);
  if (rc != Z_STREAM_END) {
    if (produced >= kMaxTextSize) throw EsgPlotStyleError("the table text is too large");
    throw EsgPlotStyleError("the compressed table is damaged");
  }
  out.resize(produced);
  return out;
}

// A colour of the table: 0xC2 in the high byte carries red, green and blue,
// 0xC3 a colour index; anything else (0xC3FFFFFF in particular) keeps the
// object's colour.
bool DecodeColor(long long value, std::uint32_t& rgb) {
  // The text may hold the value as a negative decimal; the cast keeps its low 32 bits, so
  // -1006632961 becomes 0xC3FFFFFF.
  const auto v = static_cast<std::uint32_t>(value);
  const std::uint32_t kind = v >> 24;
  if (kind == 0xC2) {
    // The table has red in the third byte and blue in the lowest, so the two are swapped:
    // 0xC2FF8000 becomes 0x0080FF.
    rgb = ((v >> 16) & 0xFF) | (v & 0xFF00) | ((v & 0xFF) << 16);
    return true;
  }
  if (kind == 0xC3 && (v & 0xFFFFFF) != 0xFFFFFF && (v & 0xFF) >= 1) {
    rgb = PaletteRGB(static_cast<std::int32_t>(v & 0xFF)) & 0xFFFFFF;
    return true;
  }
  return false;
}

}  // namespace

// Compares squared distances over red, green and blue. An exact match returns at once, and among
// equal distances the lowest index wins.
int NearestColorIndex(std::uint32_t rgb) {
  rgb &= 0xFFFFFF;
  int best = 7;
  long long best_distance = -1;
  for (int i = 1; i <= 255; ++i) {
    const std::uint32_t p = PaletteRGB(i) & 0xFFFFFF;
    if (p == rgb) return i;
    const long long dr = static_cast<long long>(p & 0xFF) - (rgb & 0xFF);
    const long long dg = static_cast<long long>((p >> 8) & 0xFF) - ((rgb >> 8) & 0xFF);
    const long long db = static_cast<long long>((p >> 16) & 0xFF) - ((rgb >> 16) & 0xFF);
    const long long d = dr * dr + dg * dg + db * db;
    if (best_distance < 0 || d < best_distance) {
      best_distance = d;
      best = i;
    }
  }
  return best;
}

std::shared_ptr<const TsgPlotStyleTable> TsgPlotStyleTable::Parse(std::string_view text,
                                                                  bool named) {
  const Node root = ParseTree(text);
  auto table = std::make_shared<TsgPlotStyleTable>();
  table->by_index_.fill(-1);
  // The text overrides the kind the caller took from the header: a table that declares a colour
  // index table is handled as colour-dependent.
  if (EqualNoCase(ValueOf(root, "aci_table_available"), "TRUE")) named = false;
  table->named_ = named;
  const Node* styles = Child(root, "plot_style");
  if (!styles) throw EsgPlotStyleError("the table has no plot styles");

  // Read before the styles, which refer to it by index. Indices that the list skips hold -1: with
  // entries 0 and 2, a style that names 1 keeps its default weight.
  std::vector<double> weights;
  if (const Node* list = Child(root, "custom_lineweight_table")) {
    for (const Node& entry : list->Children) {
      long long index = 0;
      double mm = 0;
      if (!ParseLong(entry.Key, index) || index < 0 || index > 1000 ||
          !ParseDouble(entry.Value, mm))
        throw EsgPlotStyleError("unreadable line weight \"" + entry.Key + "\"");
      if (static_cast<std::size_t>(index) >= weights.size())
        weights.resize(static_cast<std::size_t>(index) + 1, -1.0);
      weights[static_cast<std::size_t>(index)] = mm;
    }
  }

  for (const Node& entry : styles->Children) {
    long long position = 0;
    if (!ParseLong(entry.Key, position) || position < 0 || position > 100000)
      throw EsgPlotStyleError("unreadable plot style \"" + entry.Key + "\"");
    TsgPlotStyle style;
    style.Name = std::string(ValueOf(entry, "name"));
    long long value = 0;
    // Values that are missing or unreadable leave the style's defaults in place; only an
    // unreadable position rejects the table.
    if (ParseLong(ValueOf(entry, "color"), value))
      style.UseObjectColor = !DecodeColor(value, style.Color);
    if (ParseLong(ValueOf(entry, "color_policy"), value)) style.Grayscale = (value & 2) != 0;
    if (ParseLong(ValueOf(entry, "screen"), value))
      style.Screen = static_cast<int>(std::clamp(value, 0LL, 100LL));
    // An index into the line-weight table; one outside it (255) keeps the
    // object's weight.
    if (ParseLong(ValueOf(entry, "lineweight"), value) && value >= 0 &&
        static_cast<std::size_t>(value) < weights.size() &&
        weights[static_cast<std::size_t>(value)] >= 0)
      style.LineWeight = weights[static_cast<std::size_t>(value)];
    table->styles_.push_back(std::move(style));
    // Colour index n + 1 has the style at position n.
    if (!named && position < 255)
      table->by_index_[static_cast<std::size_t>(position) + 1] =
          static_cast<int>(table->styles_.size()) - 1;
  }
  return table;
}

std::shared_ptr<const TsgPlotStyleTable> TsgPlotStyleTable::LoadFromBytes(
    std::span<const std::uint8_t> data) {
  // The length is tested first, so that the header reads below stay inside data.
  if (data.size() < kHeaderSize ||
      std::string_view(reinterpret_cast<const char*>(data.data()), kMagic.size()) != kMagic)
    throw EsgPlotStyleError("not a plot-style table");
  const std::string_view header(reinterpret_cast<const char*>(data.data()), 48);
  bool named = false;
  if (header.find("STBVER") != std::string_view::npos)
    named = true;
  else if (header.find("CTBVER") == std::string_view::npos)
    throw EsgPlotStyleError("not a colour-dependent or named plot-style table");
  if (header.find("pmzlibcodec") == std::string_view::npos)
    throw EsgPlotStyleError("the table is not compressed the usual way");
  const std::uint32_t text_size = ReadLE32(data.data() + 52);
  const std::uint32_t packed_size = ReadLE32(data.data() + 56);
  const std::size_t remaining = data.size() - kHeaderSize;
  // Bytes after the packed data are tolerated; fewer than the header announces are not.
  if (packed_size == 0 || packed_size > remaining)
    throw EsgPlotStyleError("the table is truncated");
  if (text_size > kMaxTextSize) throw EsgPlotStyleError("the table text is too large");
  const std::string text = Inflate(data.subspan(kHeaderSize, packed_size), text_size);
  // Catches a stream that is intact but shorter or longer than the header says.
  if (text.size() != text_size) throw EsgPlotStyleError("the table's text has the wrong size");
  return Parse(text, named);
}

// Gives colours 1 to 255 a style each: black for the monochrome table, grey conversion of the
// object's colour for the other. Any other name returns null.
std::shared_ptr<const TsgPlotStyleTable> TsgPlotStyleTable::BuiltIn(std::string_view fileName) {
  const bool mono = EqualNoCase(fileName, "monochrome.ctb");
  const bool grey = EqualNoCase(fileName, "grayscale.ctb");
  if (!mono && !grey) return nullptr;
  auto table = std::make_shared<TsgPlotStyleTable>();
  table->by_index_.fill(-1);
  for (int i = 1; i <= 255; ++i) {
    TsgPlotStyle style;
    style.Name = "Color_" + std::to_string(i);
    if (mono) {
      style.UseObjectColor = false;
      style.Color = 0x000000;
    } else {
      style.Grayscale = true;
    }
    table->styles_.push_back(std::move(style));
    table->by_index_[static_cast<std::size_t>(i)] = i - 1;
  }
  return table;
}

std::shared_ptr<const TsgPlotStyleTable> TsgPlotStyleTable::LoadFromFile(const std::string& path) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path file(path);
  // A file on disk takes precedence over a built-in table of the same name, and the built-in one
  // is used only for a name without a folder. The overloads with ec report failure without
  // throwing.
  if (!fs::is_regular_file(file, ec)) {
    if (!file.has_parent_path())
      if (auto built_in = BuiltIn(path)) return built_in;
    throw EsgPlotStyleError("cannot open the plot-style table \"" + path + "\"");
  }
  const std::uintmax_t size = fs::file_size(file, ec);
  if (ec || size > kMaxFileSize)
    throw EsgPlotStyleError("the plot-style table \"" + path + "\" is too large or unreadable");
  std::vector<std::uint8_t> data(static_cast<std::size_t>(size));
  std::ifstream in(file, std::ios::binary);
  // An empty file skips the read and is then refused by LoadFromBytes as too short.
  if (size > 0) in.read(reinterpret_cast<char*>(data.data()), static_cast<std::streamsize>(size));
  if (!in || in.gcount() != static_cast<std::streamsize>(size))
    throw EsgPlotStyleError("cannot read the plot-style table \"" + path + "\"");
  try {
    return LoadFromBytes(data);
  } catch (const EsgPlotStyleError& e) {
    throw EsgPlotStyleError("the plot-style table \"" + path + "\" is unusable: " + e.what());
  }
}

// Null for named tables, for an index outside 1 to 255 and for an index without a style. The
// pointer refers into the table, so the caller must keep the table alive.
const TsgPlotStyle* TsgPlotStyleTable::StyleForIndex(int index) const {
  if (named_ || index < 1 || index > 255) return nullptr;
  const int at = by_index_[static_cast<std::size_t>(index)];
  return at < 0 ? nullptr : &styles_[static_cast<std::size_t>(at)];
}

const TsgPlotStyle* TsgPlotStyleTable::StyleByName(std::string_view name) const {
  for (const TsgPlotStyle& s : styles_)
    if (EqualNoCase(s.Name, name)) return &s;
  return nullptr;
}

// Named tables have no link from colour to style, so both arguments are ignored there and "Normal"
// is used, or null if the table lacks it. Otherwise an index outside 1 to 255 is replaced by the
// palette entry nearest to rgb.
const TsgPlotStyle* TsgPlotStyleTable::StyleForColor(std::uint32_t rgb, int colourIndex) const {
  if (named_) return StyleByName("Normal");
  if (colourIndex < 1 || colourIndex > 255) colourIndex = NearestColorIndex(rgb);
  return StyleForIndex(colourIndex);
}

// The order matters: the colour is chosen first, then turned to grey, then lightened, so the
// screen acts on the grey value.
std::uint32_t TsgPlotStyleTable::ApplyColor(const TsgPlotStyle& style, std::uint32_t rgb) {
  std::uint32_t c = style.UseObjectColor ? (rgb & 0xFFFFFF) : style.Color;
  int r = c & 0xFF, g = (c >> 8) & 0xFF, b = (c >> 16) & 0xFF;
  if (style.Grayscale) {
    // Weighted brightness; pure red gives 0.299 x 255 = 76.245, so 76 in all three channels.
    const int grey = static_cast<int>(std::lround(0.299 * r + 0.587 * g + 0.114 * b));
    r = g = b = grey;
  }
  if (style.Screen < 100) {
    // Less ink: towards white.
    auto screen = [&style](int v) { return 255 - (255 - v) * style.Screen / 100; };
    r = screen(r);
    g = screen(g);
    b = screen(b);
  }
  return static_cast<std::uint32_t>(r) | (static_cast<std::uint32_t>(g) << 8) |
         (static_cast<std::uint32_t>(b) << 16);
}

}  // namespace plotwright
