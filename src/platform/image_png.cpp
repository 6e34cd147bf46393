// PNG through libpng. libpng reports errors by longjmp; the functions that
// hold a setjmp point keep no objects with destructors, so a jump never
// skips one.
#include <png.h>

#include <csetjmp>
#include <cstring>
#include <memory>

#include "platform/image_decoders.h"

namespace plotwright {

namespace {

// Reached by the callbacks through pointers stored in libpng, so it must stay at one address until
// the read struct is destroyed.
struct PngState {
  png_structp png = nullptr;
  png_infop info = nullptr;
  const std::uint8_t* data = nullptr;
  std::size_t size = 0;
  std::size_t pos = 0;
  char message[160] = {};
};

// pos never exceeds size, so the subtraction cannot wrap. png_error does not return, so the copy
// runs only when all n bytes are there.
void ReadBytes(png_structp png, png_bytep out, png_size_t n) {
  auto* s = static_cast<PngState*>(png_get_io_ptr(png));
  if (n > s->size - s->pos) png_error(png, "The PNG data is truncated");
  std::memcpy(out, s->data + s->pos, n);
  s->pos += n;
}

void OnError(png_structp png, png_const_charp message) {
  auto* s = static_cast<PngState*>(png_get_error_ptr(png));
  // The buffer starts zeroed and its last byte is never written, so a long message is cut but
  // still terminated.
  std::strncpy(s->message, message ? message : "PNG error", sizeof(s->message) - 1);
  png_longjmp(png, 1);
}

void OnWarning(png_structp, png_const_charp) {}

struct Header {
  png_uint_32 width = 0;
  png_uint_32 height = 0;
  int bit_depth = 0;
  int color_type = 0;
  int interlace = 0;
  bool has_trns = false;
};

// Like the other wrappers with a setjmp point, returns false after a libpng error and leaves the
// text in s.message. The limits have to be set before png_read_info, which applies them to the
// header.
bool ReadHeader(PngState& s, Header& h) {
  if (setjmp(png_jmpbuf(s.png))) return false;
  png_set_user_limits(s.png, static_cast<png_uint_32>(kMaxImageSide),
                      static_cast<png_uint_32>(kMaxImageSide));
  // Ancillary chunks (profiles, compressed text) stay small.
  png_set_chunk_malloc_max(s.png, 16u << 20);
  png_read_info(s.png, s.info);
  png_get_IHDR(s.png, s.info, &h.width, &h.height, &h.bit_depth, &h.color_type, &h.interlace,
               nullptr, nullptr);
  h.has_trns = png_get_valid(s.png, s.info, PNG_INFO_tRNS) != 0;
  return true;
}

// How rows reach the bitmap.
enum class Layout { Indexed, Gray1, Gray8, Rgba };

// The transforms must be requested before png_read_update_info, and the row size asked for after
// it, because only then does it describe the transformed rows.
bool Configure(PngState& s, const Header& h, Layout layout, int& passes, png_size_t& rowbytes) {
  if (setjmp(png_jmpbuf(s.png))) return false;
  switch (layout) {
    case Layout::Indexed:
      // The bitmap rows have no 2-bit form, so such pixels are spread to one byte each; depths 1,
      // 4 and 8 already match the bitmap layout and pass unchanged.
      if (h.bit_depth == 2) png_set_packing(s.png);
      break;
    case Layout::Gray1:
      break;
    case Layout::Gray8:
      if (h.bit_depth < 8) png_set_expand_gray_1_2_4_to_8(s.png);
      if (h.bit_depth == 16) png_set_strip_16(s.png);
      break;
    case Layout::Rgba:
      // Whatever the source, rows come out as four bytes, R, G, B, A: transparency data becomes
      // alpha, 16 bits are cut to 8, grey is tripled, and pixels without alpha get 0xFF.
      png_set_expand(s.png);
      png_set_strip_16(s.png);
      png_set_gray_to_rgb(s.png);
      png_set_add_alpha(s.png, 0xFF, PNG_FILLER_AFTER);
      break;
  }
  passes = png_set_interlace_handling(s.png);
  png_read_update_info(s.png, s.info);
  rowbytes = png_get_rowbytes(s.png, s.info);
  return true;
}

// Reads all passes into rows (rows[y] points at row y).
bool ReadRows(PngState& s, int passes, png_bytep* rows, png_uint_32 count, bool per_pass_same) {
  // Each pass fills in some pixels of the same rows, so every row needs its own buffer that keeps
  // the earlier passes.
  if (setjmp(png_jmpbuf(s.png))) return false;
  for (int pass = 0; pass < passes; ++pass)
    for (png_uint_32 y = 0; y < count; ++y)
      png_read_row(s.png, per_pass_same ? rows[0] : rows[y], nullptr);
  return true;
}

// Reads one row of a non-interlaced image.
bool ReadOneRow(PngState& s, png_bytep row) {
  if (setjmp(png_jmpbuf(s.png))) return false;
  png_read_row(s.png, row, nullptr);
  return true;
}

// Rounds to nearest: black at alpha 128 gives (0 + 255 * 127 + 127) / 255 = 127, and alpha 0 gives
// pure white. The result is packed with red in the low byte, as palettes expect.
std::uint32_t BlendWithWhite(std::uint32_t r, std::uint32_t g, std::uint32_t b, std::uint32_t a) {
  auto mix = [a](std::uint32_t c) { return (c * a + 255 * (255 - a) + 127) / 255; };
  return mix(r) | (mix(g) << 8) | (mix(b) << 16);
}

}  // namespace

// Reads the header, picks the cheapest layout that keeps the picture's colours, configures libpng
// for it and then streams rows to the builder. Exceptions are thrown only here, after a wrapper
// has returned false.
TsgBitmap DecodePng(std::span<const std::uint8_t> data) {
  PngState s;
  s.data = data.data();
  s.size = data.size();
  s.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &s, &OnError, &OnWarning);
  if (s.png == nullptr) throw EsgImageDecodeError("PNG decoder unavailable");
  s.info = png_create_info_struct(s.png);
  // Created before info is checked, so the read struct is released even when the info struct could
  // not be made.
  struct Guard {
    PngState& s;
    ~Guard() { png_destroy_read_struct(&s.png, s.info ? &s.info : nullptr, nullptr); }
  } guard{s};
  if (s.info == nullptr) throw EsgImageDecodeError("PNG decoder unavailable");
  png_set_read_fn(s.png, &s, &ReadBytes);

  Header h;
  if (!ReadHeader(s, h)) throw EsgImageDecodeError(s.message);
  // The limits in ReadHeader cover each side only; this adds the limit on the pixel count before
  // any row buffer is allocated.
  CheckImageSize(h.width, h.height);
  const auto width = static_cast<std::int32_t>(h.width);
  const auto height = static_cast<std::int32_t>(h.height);

  Layout layout = Layout::Rgba;
  std::int32_t bits = 24;
  std::vector<std::uint32_t> palette;
  if (h.color_type == PNG_COLOR_TYPE_PALETTE) {
    layout = Layout::Indexed;
    // Must agree with Configure, which unpacks 2-bit indices to bytes.
    bits = h.bit_depth == 2 ? 8 : h.bit_depth;
    png_colorp entries = nullptr;
    int count = 0;
    if (!png_get_PLTE(s.png, s.info, &entries, &count) || entries == nullptr || count <= 0)
      throw EsgImageDecodeError("The PNG palette is missing");
    png_bytep alpha = nullptr;
    int alpha_count = 0;
    // The alpha table may be shorter than the palette; entries beyond it count as opaque.
    if (h.has_trns) png_get_tRNS(s.png, s.info, &alpha, &alpha_count, nullptr);
    palette.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
      // Transparent entries show the page (white) through.
      const std::uint32_t a = (alpha != nullptr && i < alpha_count) ? alpha[i] : 255;
      palette.push_back(BlendWithWhite(entries[i].red, entries[i].green, entries[i].blue, a));
    }
  } else if (h.color_type == PNG_COLOR_TYPE_GRAY && !h.has_trns) {
    // Grey with a transparent value is left to the Rgba layout, since it needs blending. One-bit
    // grey stays packed, and other depths become 8-bit indices into a grey ramp.
    if (h.bit_depth == 1) {
      layout = Layout::Gray1;
      bits = 1;
      palette = {0x000000, 0xFFFFFF};
    } else {
      layout = Layout::Gray8;
      bits = 8;
      palette.resize(256);
      for (std::uint32_t i = 0; i < 256; ++i) palette[i] = i | (i << 8) | (i << 16);
    }
  }

  int passes = 1;
  png_size_t rowbytes = 0;
  if (!Configure(s, h, layout, passes, rowbytes)) throw EsgImageDecodeError(s.message);
  // The builder copies MinStride bytes per row and deliver reads four bytes per pixel, so any
  // other row size would make them read wrong or missing data.
  const std::size_t expected = layout == Layout::Rgba ? 4 * static_cast<std::size_t>(width)
                                                      : TsgBitmap::MinStride(width, bits);
  if (rowbytes != expected) throw EsgImageDecodeError("Unexpected PNG row layout");

  TsgBitmapBuilder builder(width, height, bits, palette);
  std::vector<std::uint8_t> converted(layout == Layout::Rgba ? 3 * static_cast<std::size_t>(width)
                                                             : 0);
  // Passes indexed and grey rows straight on; RGBA rows are first blended into the shared
  // converted buffer, which can be reused because PutRow keeps no pointer to it.
  auto deliver = [&](std::int32_t y, const std::uint8_t* row) {
    if (layout != Layout::Rgba) {
      builder.PutRow(y, row);
      return;
    }
    for (std::size_t x = 0; x < static_cast<std::size_t>(width); ++x) {
      const std::uint8_t* p = row + 4 * x;
      const std::uint32_t c = BlendWithWhite(p[0], p[1], p[2], p[3]);
      // Takes the packed colour from the top byte down, which gives the B, G, R order of 24-bit
      // rows.
      converted[3 * x] = static_cast<std::uint8_t>((c >> 16) & 0xFF);
      converted[3 * x + 1] = static_cast<std::uint8_t>((c >> 8) & 0xFF);
      converted[3 * x + 2] = static_cast<std::uint8_t>(c & 0xFF);
    }
    builder.PutRow(y, converted.data());
  };

  // One pass means rows arrive complete and a single buffer is enough. The limit for the other
  // case is 256 MiB: 8000 x 8000 RGBA needs 256000000 bytes and fits, 8200 x 8200 needs 268960000
  // and is refused.
  if (passes > 1) {
    // Interlaced rows are refined pass by pass: the whole picture is needed.
    if (static_cast<std::uint64_t>(rowbytes) * h.height > (std::uint64_t{256} << 20))
      throw EsgImageDecodeError("The interlaced PNG is too large");
    std::vector<std::uint8_t> image(rowbytes * h.height);
    std::vector<png_bytep> rows(h.height);
    for (png_uint_32 y = 0; y < h.height; ++y) rows[y] = image.data() + rowbytes * y;
    if (!ReadRows(s, passes, rows.data(), h.height, false)) throw EsgImageDecodeError(s.message);
    // Rows go to the builder only after the last pass, since it takes each row once and in its
    // final state.
    for (std::int32_t y = 0; y < height; ++y) deliver(y, rows[static_cast<std::size_t>(y)]);
  } else {
    std::vector<std::uint8_t> row(rowbytes);
    for (std::int32_t y = 0; y < height; ++y) {
      if (!ReadOneRow(s, row.data())) throw EsgImageDecodeError(s.message);
      deliver(y, row.data());
    }
  }
  TsgBitmap bitmap = builder.Finish();
  return bitmap;
}

}  // namespace plotwright
