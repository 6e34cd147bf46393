// Decoders of the raster image files that drawings refer to (PNG, JPEG, TIFF,
// BMP) into the program's own bitmap. Every decoder checks the size a header
// claims before it allocates anything, and answers hostile or truncated input
// with EsgImageDecodeError.
//
// Pictures larger than kReduceImagePixels are reduced while they are decoded
// (area average) so that their larger side has kReducedImageSide pixels: the
// whole picture is never held at full size.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "kernel/errors.h"
#include "platform/bitmap.h"

namespace plotwright {

class EsgImageDecodeError : public EsgError {
 public:
  using EsgError::EsgError;
};

// Largest side and pixel count a file may claim; larger pictures are refused.
inline constexpr std::int64_t kMaxImageSide = 65535;
inline constexpr std::int64_t kMaxImagePixels = std::int64_t{1} << 30;
// Pictures above 1.2 x 16777216 pixels are kept as a reduced copy.
inline constexpr std::int64_t kReduceImagePixels = 20132659;
inline constexpr std::int32_t kReducedImageSide = 4096;
// Image files above this size are not read.
inline constexpr std::uint64_t kMaxImageFileBytes = std::uint64_t{1} << 30;

enum class TsgImageFormat : std::uint8_t { Unknown, Png, Jpeg, Tiff, Bmp };

// The format by the file's signature bytes.
TsgImageFormat DetectImageFormat(std::span<const std::uint8_t> data);

// Raises EsgImageDecodeError when a picture of that size may not be decoded.
void CheckImageSize(std::int64_t width, std::int64_t height);

TsgBitmap DecodePng(std::span<const std::uint8_t> data);
TsgBitmap DecodeJpeg(std::span<const std::uint8_t> data);
TsgBitmap DecodeTiff(std::span<const std::uint8_t> data);
TsgBitmap DecodeBmp(std::span<const std::uint8_t> data);
// By signature; unknown formats raise.
TsgBitmap DecodeImage(std::span<const std::uint8_t> data);
// Reads and decodes a file.
TsgBitmap LoadImageFile(const std::string& path);

// Collects decoded rows (top first, in the bitmap's own row layout) into a
// bitmap, reducing large pictures to 24-bit copies on the way.
class TsgBitmapBuilder {
 public:
  // width and height must have passed CheckImageSize; palette for indexed depths.
  TsgBitmapBuilder(std::int32_t width, std::int32_t height, std::int32_t bits_per_pixel,
                   std::vector<std::uint32_t> palette = {});
  bool Reducing() const { return reducing_; }
  // Rows arrive in order, y = 0 .. height - 1.
  void PutRow(std::int32_t y, const std::uint8_t* row);
  // The bitmap; rows that never arrived stay zero.
  TsgBitmap Finish();

 private:
  void FlushReducedRow();

  TsgBitmap bitmap_;
  std::int32_t src_width_ = 0;
  std::int32_t src_height_ = 0;
  std::int32_t src_bits_ = 24;
  std::vector<std::uint32_t> src_palette_;
  bool reducing_ = false;
  // Reduction state: sums of R, G, B per output pixel of the current output row.
  std::vector<std::uint32_t> sums_;
  std::vector<std::uint32_t> column_counts_;
  std::vector<std::int32_t> column_of_;
  std::vector<std::uint8_t> rgb_;
  std::int32_t out_row_ = 0;
  std::uint32_t rows_in_sum_ = 0;
};

// Converts one row of any bitmap depth to R, G, B bytes.
void BitmapRowToRgb(const std::uint8_t* row, std::int32_t width, std::int32_t bits_per_pixel,
                    const std::vector<std::uint32_t>& palette, std::uint8_t* rgb);

// A reduced copy of a bitmap above kReduceImagePixels; the bitmap itself
// otherwise.
TsgBitmap ReduceLargeBitmap(const TsgBitmap& bitmap);

}  // namespace plotwright
