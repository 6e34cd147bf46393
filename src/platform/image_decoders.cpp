/*
 * Recognises a picture by its first bytes, passes it to the decoder for that format and gathers
 * decoded rows into a bitmap of bounded size. Data goes from LoadImageFile or a caller's memory
 * through DecodeImage to a decoder; the PNG, JPEG and TIFF ones feed rows to a TsgBitmapBuilder
 * and take the result from Finish. The builder copies rows unchanged or, above kReduceImagePixels,
 * averages blocks of source pixels into a 24-bit copy. Its sums cover one output row at a time, so
 * the source rows of one output row must arrive together and Finish must come last.
 */
#include "platform/image_decoders.h"

#include <algorithm>
#include <cstring>
#include <fstream>

namespace plotwright {

TsgImageFormat DetectImageFormat(std::span<const std::uint8_t> d) {
  static constexpr std::uint8_t kPng[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  // Each test checks the length before it touches a byte, so empty or very short input falls
  // through to Unknown.
  if (d.size() >= 8 && std::memcmp(d.data(), kPng, 8) == 0) return TsgImageFormat::Png;
  if (d.size() >= 3 && d[0] == 0xFF && d[1] == 0xD8 && d[2] == 0xFF) return TsgImageFormat::Jpeg;
  // II marks little-endian and MM big-endian files, so the version number sits in byte 2 or byte
  // 3. Version 42 is classic TIFF and 43 is BigTIFF.
  if (d.size() >= 4 && ((d[0] == 'I' && d[1] == 'I' && (d[2] == 42 || d[2] == 43) && d[3] == 0) ||
                        (d[0] == 'M' && d[1] == 'M' && d[2] == 0 && (d[3] == 42 || d[3] == 43))))
    return TsgImageFormat::Tiff;
  if (d.size() >= 2 && d[0] == 'B' && d[1] == 'M') return TsgImageFormat::Bmp;
  return TsgImageFormat::Unknown;
}

void CheckImageSize(std::int64_t width, std::int64_t height) {
  if (width <= 0 || height <= 0) throw EsgImageDecodeError("The picture has no pixels");
  // The sides are tested first, so the 64-bit product is formed only from values up to 65535 and
  // cannot overflow. A 40000 x 30000 picture passes the side test but has 1.2 billion pixels,
  // above 1 << 30, and is refused.
  if (width > kMaxImageSide || height > kMaxImageSide || width * height > kMaxImagePixels)
    throw EsgImageDecodeError("The picture is too large");
}

TsgBitmap DecodeImage(std::span<const std::uint8_t> data) {
  switch (DetectImageFormat(data)) {
    case TsgImageFormat::Png:
      return DecodePng(data);
    case TsgImageFormat::Jpeg:
      return DecodeJpeg(data);
    case TsgImageFormat::Tiff:
      return DecodeTiff(data);
    case TsgImageFormat::Bmp:
      return DecodeBmp(data);
    case TsgImageFormat::Unknown:
      break;
  }
  throw EsgImageDecodeError("Unknown picture format");
}

TsgBitmap LoadImageFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw EsgImageDecodeError("Cannot open the picture file");
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  // tellg gives -1 on failure, which must be caught before the cast to unsigned below turns it
  // into a huge size.
  if (size < 0) throw EsgImageDecodeError("Cannot read the picture file");
  if (static_cast<std::uint64_t>(size) > kMaxImageFileBytes)
    throw EsgImageDecodeError("The picture file is too large");
  in.seekg(0, std::ios::beg);
  std::vector<std::uint8_t> data(static_cast<std::size_t>(size));
  // An empty file skips the read and reaches DecodeImage with no bytes, where it is refused as an
  // unknown format.
  if (size > 0 && !in.read(reinterpret_cast<char*>(data.data()), size))
    throw EsgImageDecodeError("Cannot read the picture file");
  return DecodeImage(data);
}

// --- rows ------------------------------------------------------------------------

void BitmapRowToRgb(const std::uint8_t* row, std::int32_t width, std::int32_t bits,
                    const std::vector<std::uint32_t>& palette, std::uint8_t* rgb) {
  const auto w = static_cast<std::size_t>(width);
  // Palette colours hold red in the low byte, then green, then blue.
  auto put = [&](std::size_t x, std::uint32_t c) {
    rgb[3 * x] = static_cast<std::uint8_t>(c & 0xFF);
    rgb[3 * x + 1] = static_cast<std::uint8_t>((c >> 8) & 0xFF);
    rgb[3 * x + 2] = static_cast<std::uint8_t>((c >> 16) & 0xFF);
  };
  // An index beyond the palette gives black instead of reading past its end.
  auto colour = [&](unsigned index) -> std::uint32_t {
    return index < palette.size() ? palette[index] : 0u;
  };
  for (std::size_t x = 0; x < w; ++x) {
    switch (bits) {
      case 1:
        // The leftmost pixel is the highest bit: x = 10 reads byte 1, shifted right by 5.
        put(x, colour((row[x / 8] >> (7 - x % 8)) & 1));
        break;
      case 4:
        put(x, colour((x % 2 == 0) ? (row[x / 2] >> 4) : (row[x / 2] & 0xF)));
        break;
      case 8:
        put(x, colour(row[x]));
        break;
      case 15:
      case 16: {
        // The two bytes are little-endian; 15 bits are split 5-5-5 and 16 bits 5-6-5, red on top.
        const unsigned v = row[2 * x] | (static_cast<unsigned>(row[2 * x + 1]) << 8);
        unsigned r, g, b;
        if (bits == 15) {
          r = (v >> 10) & 31;
          g = (v >> 5) & 31;
          b = v & 31;
          g = (g << 3) | (g >> 2);
        } else {
          r = (v >> 11) & 31;
          g = (v >> 5) & 63;
          b = v & 31;
          g = (g << 2) | (g >> 4);
        }
        // Repeating the top bits in the low ones stretches the range fully: 31 becomes 248 | 7 =
        // 255, and 0 stays 0.
        r = (r << 3) | (r >> 2);
        b = (b << 3) | (b >> 2);
        put(x, r | (g << 8) | (b << 16));
        break;
      }
      case 24:
      case 32: {
        const std::uint8_t* p = row + x * static_cast<std::size_t>(bits / 8);
        // Pixels are stored B, G, R, so the order is swapped here; the fourth byte of a 32-bit
        // pixel is ignored.
        rgb[3 * x] = p[2];
        rgb[3 * x + 1] = p[1];
        rgb[3 * x + 2] = p[0];
        break;
      }
      default:
        put(x, 0);
        break;
    }
  }
}

TsgBitmapBuilder::TsgBitmapBuilder(std::int32_t width, std::int32_t height,
                                   std::int32_t bits_per_pixel, std::vector<std::uint32_t> palette)
    : src_width_(width),
      src_height_(height),
      src_bits_(bits_per_pixel),
      src_palette_(std::move(palette)) {
  CheckImageSize(width, height);
  if (TsgBitmap::MinStride(width, bits_per_pixel) == 0)
    throw EsgImageDecodeError("Unsupported pixel depth");
  const std::int64_t pixels = static_cast<std::int64_t>(width) * height;
  reducing_ = pixels > kReduceImagePixels;
  if (!reducing_) {
    bitmap_.Width = width;
    bitmap_.Height = height;
    bitmap_.BitsPerPixel = bits_per_pixel;
    bitmap_.Palette = src_palette_;
    bitmap_.Stride = TsgBitmap::MinStride(width, bits_per_pixel);
    bitmap_.Pixels.assign(bitmap_.Stride * static_cast<std::size_t>(height), 0);
    return;
  }
  // The larger side becomes kReducedImageSide, the other keeps the proportion.
  const std::int64_t big = std::max(width, height);
  // Rounds to nearest and never drops below one pixel. For 10000 x 5000, big is 10000 and the
  // shorter side becomes (5000 * 4096 + 5000) / 10000 = 2048.
  auto scaled = [&](std::int64_t side) {
    return static_cast<std::int32_t>(
        std::max<std::int64_t>(1, (side * kReducedImageSide + big / 2) / big));
  };
  bitmap_.Width = scaled(width);
  bitmap_.Height = scaled(height);
  bitmap_.BitsPerPixel = 24;
  bitmap_.Stride = TsgBitmap::MinStride(bitmap_.Width, 24);
  bitmap_.Pixels.assign(bitmap_.Stride * static_cast<std::size_t>(bitmap_.Height), 0);
  const auto ow = static_cast<std::size_t>(bitmap_.Width);
  sums_.assign(3 * ow, 0);
  column_counts_.assign(ow, 0);
  column_of_.resize(static_cast<std::size_t>(width));
  for (std::int32_t x = 0; x < width; ++x) {
    // Reduction starts above 20132659 pixels, so the larger side is over 4096 and the output is
    // never wider than the source. Each output column therefore gets at least one source column,
    // and the counts differ by at most one.
    const auto ox = static_cast<std::int32_t>(static_cast<std::int64_t>(x) * bitmap_.Width / width);
    column_of_[static_cast<std::size_t>(x)] = ox;
    ++column_counts_[static_cast<std::size_t>(ox)];
  }
  rgb_.resize(3 * static_cast<std::size_t>(width));
}

void TsgBitmapBuilder::PutRow(std::int32_t y, const std::uint8_t* row) {
  if (y < 0 || y >= src_height_) return;
  if (!reducing_) {
    // Copies a full stride, so the caller's row must hold at least MinStride bytes for this width
    // and depth.
    std::memcpy(bitmap_.Pixels.data() + static_cast<std::size_t>(y) * bitmap_.Stride, row,
                bitmap_.Stride);
    return;
  }
  const auto oy =
      static_cast<std::int32_t>(static_cast<std::int64_t>(y) * bitmap_.Height / src_height_);
  // With 5000 rows reduced to 2048, source rows 0 to 2 map to output row 0 and rows 3 and 4 to row
  // 1, so row 3 triggers the flush of row 0. Going back to a flushed output row would overwrite
  // its average.
  if (oy != out_row_) {
    FlushReducedRow();
    out_row_ = oy;
  }
  BitmapRowToRgb(row, src_width_, src_bits_, src_palette_, rgb_.data());
  for (std::size_t x = 0; x < static_cast<std::size_t>(src_width_); ++x) {
    std::uint32_t* s = &sums_[3 * static_cast<std::size_t>(column_of_[x])];
    s[0] += rgb_[3 * x];
    s[1] += rgb_[3 * x + 1];
    s[2] += rgb_[3 * x + 2];
  }
  ++rows_in_sum_;
}

void TsgBitmapBuilder::FlushReducedRow() {
  if (rows_in_sum_ == 0) return;
  std::uint8_t* out = bitmap_.Pixels.data() + static_cast<std::size_t>(out_row_) * bitmap_.Stride;
  for (std::size_t ox = 0; ox < column_counts_.size(); ++ox) {
    // The number of source pixels behind this output pixel; adding n / 2 below rounds to nearest,
    // so a sum of 1000 over 6 pixels gives 167.
    const std::uint32_t n = column_counts_[ox] * rows_in_sum_;
    const std::uint32_t* s = &sums_[3 * ox];
    if (n == 0) continue;
    // Stored B, G, R.
    out[3 * ox] = static_cast<std::uint8_t>((s[2] + n / 2) / n);
    out[3 * ox + 1] = static_cast<std::uint8_t>((s[1] + n / 2) / n);
    out[3 * ox + 2] = static_cast<std::uint8_t>((s[0] + n / 2) / n);
  }
  std::fill(sums_.begin(), sums_.end(), 0);
  rows_in_sum_ = 0;
}

TsgBitmap TsgBitmapBuilder::Finish() {
  // No later row arrives to trigger the flush of the last output row, so it happens here. The
  // bitmap is moved out, which ends the builder's use.
  if (reducing_) FlushReducedRow();
  return std::move(bitmap_);
}

TsgBitmap ReduceLargeBitmap(const TsgBitmap& bitmap) {
  if (!bitmap.IsConsistent() ||
      static_cast<std::int64_t>(bitmap.Width) * bitmap.Height <= kReduceImagePixels)
    return bitmap;
  TsgBitmapBuilder builder(bitmap.Width, bitmap.Height, bitmap.BitsPerPixel, bitmap.Palette);
  for (std::int32_t y = 0; y < bitmap.Height; ++y) builder.PutRow(y, bitmap.Row(y));
  TsgBitmap out = builder.Finish();
  // The builder knows nothing of transparency, so these fields are carried over by hand.
  out.Transparent = bitmap.Transparent;
  out.TransparentColor = bitmap.TransparentColor;
  return out;
}

}  // namespace plotwright
