// Windows bitmaps, read by hand with every offset checked against the data:
// core and info headers, 1/4/8-bit palettes, 16-, 24- and 32-bit pixels with
// or without bit-field masks. Compressed (RLE) bitmaps are not supported.
#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

#include "platform/image_decoders.h"

namespace plotwright {

namespace {

// Reads little-endian values from a borrowed span, which must outlive it. U16, U32 and At check
// their range first and throw when it runs past the end.
class Bytes {
 public:
  explicit Bytes(std::span<const std::uint8_t> d) : d_(d) {}
  bool Has(std::uint64_t offset, std::uint64_t n) const {
    // Subtracts instead of adding offset and n, since the sum of two large values could wrap round
    // and pass the test.
    return offset <= d_.size() && n <= d_.size() - offset;
  }
  std::uint32_t U16(std::uint64_t at) const {
    Need(at, 2);
    return d_[at] | (static_cast<std::uint32_t>(d_[at + 1]) << 8);
  }
  std::uint32_t U32(std::uint64_t at) const {
    Need(at, 4);
    return d_[at] | (static_cast<std::uint32_t>(d_[at + 1]) << 8) |
           (static_cast<std::uint32_t>(d_[at + 2]) << 16) |
           (static_cast<std::uint32_t>(d_[at + 3]) << 24);
  }
  const std::uint8_t* At(std::uint64_t at, std::uint64_t n) const {
    Need(at, n);
    return d_.data() + at;
  }

 private:
  void Need(std::uint64_t at, std::uint64_t n) const {
    if (!Has(at, n)) throw EsgImageDecodeError("The bitmap data is truncated");
  }
  std::span<const std::uint8_t> d_;
};

// One colour component under a bit-field mask, scaled to 0..255.
struct Field {
  std::uint32_t mask = 0;
  int shift = 0;
  std::uint32_t max = 0;
  explicit Field(std::uint32_t m) : mask(m) {
    // A zero mask keeps max at 0 and makes Get return 0. It must stop here, because countr_zero
    // gives 32 and shifting a 32-bit value by 32 is undefined.
    if (m == 0) return;
    shift = std::countr_zero(m);
    max = m >> shift;
  }
  std::uint8_t Get(std::uint32_t v) const {
    if (max == 0) return 0;
    // Adding max / 2 rounds to nearest. Mask 0x7E0 has shift 5 and max 63; the value 0x400 gives
    // 32, and (32 * 255 + 31) / 63 is 130. The product is formed in 64 bits because a wide mask
    // would overflow 32.
    return static_cast<std::uint8_t>(
        (static_cast<std::uint64_t>((v & mask) >> shift) * 255 + max / 2) / max);
  }
};

}  // namespace

// Reads the headers, settles on a target depth and passes the rows to a builder from the top down.
// Rows whose layout the bitmap type shares are handed over as they are; 16- and 32-bit pixels with
// other masks are converted to 24 bits. Bad or unsupported input throws EsgImageDecodeError.
TsgBitmap DecodeBmp(std::span<const std::uint8_t> data) {
  const Bytes b(data);
  // The 18 bytes are the 14-byte file header and the size field that opens the next header.
  if (!b.Has(0, 18) || data[0] != 'B' || data[1] != 'M')
    throw EsgImageDecodeError("Not a bitmap file");
  const std::uint64_t bits_offset = b.U32(10);
  const std::uint64_t header_size = b.U32(14);
  std::int64_t width = 0, height = 0;
  std::uint32_t bit_count = 0, compression = 0, colours_used = 0;
  std::uint64_t palette_at = 0;
  int palette_entry = 4;
  std::uint32_t masks[3] = {0, 0, 0};
  // The core header has unsigned 16-bit sizes, so such a bitmap is never top-down, and its palette
  // entries take 3 bytes instead of 4.
  if (header_size == 12) {
    width = b.U16(18);
    height = b.U16(20);
    bit_count = b.U16(24);
    palette_entry = 3;
    palette_at = 14 + 12;
  } else if (header_size >= 40 && header_size <= 4096) {
    width = static_cast<std::int32_t>(b.U32(18));
    // Read as signed, because a negative height marks rows stored from the top.
    height = static_cast<std::int32_t>(b.U32(22));
    bit_count = b.U16(28);
    compression = b.U32(30);
    colours_used = b.U32(46);
    palette_at = 14 + header_size;
    if (compression == 3 || compression == 6) {
      if (header_size >= 52) {
        // Offset 54 is 14 + 40, so the masks lie at the same place whether they belong to a longer
        // header or follow a 40-byte one. In the second case they push the palette back by 12 or
        // 16 bytes.
        for (int i = 0; i < 3; ++i) masks[i] = b.U32(54 + 4 * static_cast<std::uint64_t>(i));
      } else {
        for (int i = 0; i < 3; ++i) masks[i] = b.U32(54 + 4 * static_cast<std::uint64_t>(i));
        palette_at += compression == 6 ? 16 : 12;
      }
    }
  } else {
    throw EsgImageDecodeError("Unknown bitmap header");
  }
  const bool top_down = height < 0;
  // Negated in 64 bits, where even the lowest 32-bit value has a positive counterpart.
  if (top_down) height = -height;
  CheckImageSize(width, height);
  if (compression != 0 && compression != 3 && compression != 6)
    throw EsgImageDecodeError("Compressed bitmaps are not supported");
  if ((compression == 3 || compression == 6) && bit_count != 16 && bit_count != 32)
    throw EsgImageDecodeError("Bad bitmap masks");

  const auto w = static_cast<std::int32_t>(width);
  const auto h = static_cast<std::int32_t>(height);
  // File rows are padded to a multiple of 4 bytes: 5 pixels of 24 bits are 120 bits, and (120 +
  // 31) / 32 * 4 gives 16 bytes for 15 of data.
  const std::uint64_t file_stride = ((static_cast<std::uint64_t>(w) * bit_count + 31) / 32) * 4;
  // The whole pixel area is checked before any row buffer is set up.
  if (!b.Has(bits_offset, file_stride * static_cast<std::uint64_t>(h)))
    throw EsgImageDecodeError("The bitmap data is truncated");
  auto file_row = [&](std::int32_t y) {
    // Rows are normally stored from the bottom, so with a height of 3 the top row, y = 0, is file
    // row 2.
    const std::int32_t r = top_down ? y : h - 1 - y;
    return b.At(bits_offset + file_stride * static_cast<std::uint64_t>(r), file_stride);
  };

  std::vector<std::uint32_t> palette;
  std::int32_t depth = 0;  // bitmap depth for rows copied as they are; 0: converted
  switch (bit_count) {
    case 1:
    case 4:
    case 8: {
      const std::uint32_t limit = 1u << bit_count;
      // Zero means a full palette. Larger counts are cut to what the depth can index, 16 for 4
      // bits.
      std::uint32_t count = colours_used == 0 ? limit : std::min(colours_used, limit);
      if (header_size == 12) count = limit;
      palette.reserve(count);
      for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint8_t* p = b.At(palette_at + static_cast<std::uint64_t>(i) * palette_entry, 3);
        // The file stores blue, green, red and the palette wants 0x00BBGGRR, so the bytes 10 20 30
        // (hex) become 0x102030.
        palette.push_back(p[2] | (static_cast<std::uint32_t>(p[1]) << 8) |
                          (static_cast<std::uint32_t>(p[0]) << 16));
      }
      depth = static_cast<std::int32_t>(bit_count);
      break;
    }
    case 16:
      // Without masks, 16-bit pixels are 5-5-5. Masks that match neither known layout leave depth
      // at 0, which selects the conversion below.
      if (compression == 0 || (masks[0] == 0x7C00 && masks[1] == 0x3E0 && masks[2] == 0x1F))
        depth = 15;
      else if (masks[0] == 0xF800 && masks[1] == 0x7E0 && masks[2] == 0x1F)
        depth = 16;
      break;
    case 24:
      depth = 24;
      break;
    case 32:
      if (compression == 0 || (masks[0] == 0xFF0000 && masks[1] == 0xFF00 && masks[2] == 0xFF))
        depth = 32;
      break;
    default:
      throw EsgImageDecodeError("Unsupported bitmap depth");
  }

  if (depth != 0) {
    TsgBitmapBuilder builder(w, h, depth, palette);
    for (std::int32_t y = 0; y < h; ++y) builder.PutRow(y, file_row(y));
    return builder.Finish();
  }
  // Other masks: converted to 24 bits.
  const Field r(masks[0]), g(masks[1]), bl(masks[2]);
  TsgBitmapBuilder builder(w, h, 24);
  std::vector<std::uint8_t> bgr(3 * static_cast<std::size_t>(w));
  for (std::int32_t y = 0; y < h; ++y) {
    const std::uint8_t* row = file_row(y);
    for (std::size_t x = 0; x < static_cast<std::size_t>(w); ++x) {
      std::uint32_t v = 0;
      if (bit_count == 16) {
        v = row[2 * x] | (static_cast<std::uint32_t>(row[2 * x + 1]) << 8);
      } else {
        // Copied with memcpy because the row may start at any address, and a direct 32-bit read
        // would need alignment.
        std::memcpy(&v, row + 4 * x, 4);
      }
      // Stored as blue, green, red, the byte order of the 24-bit layout.
      bgr[3 * x] = bl.Get(v);
      bgr[3 * x + 1] = g.Get(v);
      bgr[3 * x + 2] = r.Get(v);
    }
    builder.PutRow(y, bgr.data());
  }
  return builder.Finish();
}

}  // namespace plotwright
