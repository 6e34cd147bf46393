// Small picture files written in memory for the decoder tests, through the
// same libraries the decoders use (writing side) or by hand (BMP, headers).
#pragma once

// clang-format off
// jpeglib.h needs size_t and FILE first.
#include <cstddef>
#include <cstdio>
#include <jpeglib.h>
// clang-format on
#include <png.h>
#include <tiffio.h>
#include <unistd.h>
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace plotwright::testing {

using Bytes = std::vector<std::uint8_t>;

// PNG of 8-bit samples; format is one of PNG_FORMAT_RGB, _RGBA, _GRAY, ...
inline Bytes WritePng(std::uint32_t width, std::uint32_t height, std::uint32_t format,
                      const Bytes& pixels, const Bytes& colormap = {}) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = width;
  image.height = height;
  image.format = format;
  // A map entry is three bytes, so 6 bytes make 2 entries.
  if (!colormap.empty()) image.colormap_entries = static_cast<png_uint_32>(colormap.size() / 3);
  png_alloc_size_t size = 0;
  const void* map = colormap.empty() ? nullptr : colormap.data();
  // Without a buffer libpng only reports the size needed; the second call writes the file and sets
  // `size` to the bytes used.
  png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, map);
  Bytes out(size);
  if (!png_image_write_to_memory(&image, out.data(), &size, 0, pixels.data(), 0, map)) out.clear();
  out.resize(size);
  return out;
}

// JPEG from RGB (components 3) or grey (1) samples.
inline Bytes WriteJpeg(int width, int height, int components, const Bytes& pixels,
                       int quality = 95) {
  jpeg_compress_struct c{};
  jpeg_error_mgr err{};
  // The error manager must be in place before jpeg_create_compress. Its standard handler ends the
  // process on a fatal error, so bad arguments do not return here.
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  // libjpeg allocates this buffer and may replace it as the data grows, so `buffer` and `size` are
  // final only after jpeg_finish_compress, and the memory must be released with free.
  jpeg_mem_dest(&c, &buffer, &size);
  c.image_width = static_cast<JDIMENSION>(width);
  c.image_height = static_cast<JDIMENSION>(height);
  c.input_components = components;
  c.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
  // The defaults depend on in_color_space, which must be set before; the quality comes after, or
  // the defaults would reset it.
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, quality, TRUE);
  jpeg_start_compress(&c, TRUE);
  while (c.next_scanline < c.image_height) {
    JSAMPROW row = const_cast<std::uint8_t*>(pixels.data()) +
                   static_cast<std::size_t>(c.next_scanline) * width * components;
    jpeg_write_scanlines(&c, &row, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  Bytes out(buffer, buffer + size);
  std::free(buffer);
  return out;
}

// TIFF with contiguous 8-bit samples (RGB or grey), or 1-bit bilevel rows.
inline Bytes WriteTiff(std::uint32_t width, std::uint32_t height, std::uint16_t samples,
                       std::uint16_t bits, std::uint16_t photometric, const Bytes& rows,
                       std::uint16_t compression = COMPRESSION_NONE) {
  // The picture takes a detour through a temporary file. The process id keeps parallel test
  // programs apart, but calls within one process share the name and must not overlap.
  const auto path = std::filesystem::temp_directory_path() /
                    ("plotwright_tiff_" + std::to_string(::getpid()) + ".tif");
  TIFF* t = TIFFOpen(path.c_str(), "w");
  if (t == nullptr) return {};
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, width);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, height);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, samples);
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, bits);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, photometric);
  TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(t, TIFFTAG_COMPRESSION, compression);
  // Two rows a strip split even small pictures: 10 rows make 5 strips.
  TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 2u);
  // Bytes in a packed row, rounded up: 9 pixels of one bit take (9 + 7) / 8 = 2.
  const std::size_t line = (static_cast<std::size_t>(width) * samples * bits + 7) / 8;
  for (std::uint32_t y = 0; y < height; ++y)
    TIFFWriteScanline(t, const_cast<std::uint8_t*>(rows.data()) + y * line, y, 0);
  // Closing writes the directory, so the file is complete only after this call.
  TIFFClose(t);
  std::ifstream in(path, std::ios::binary);
  Bytes out((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::filesystem::remove(path);
  return out;
}

// Both writers store little-endian over bytes that must already exist; the range is not checked.
inline void Put16(Bytes& b, std::size_t at, std::uint32_t v) {
  b[at] = static_cast<std::uint8_t>(v);
  b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
inline void Put32(Bytes& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i)
    b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Windows bitmap with a 40-byte info header; rows bottom-up unless top_down.
// `rows` holds the rows top first, each `row_bytes` long (padding is added).
inline Bytes WriteBmp(std::int32_t width, std::int32_t height, std::uint16_t bits,
                      const std::vector<std::uint32_t>& palette_bgr, const Bytes& rows,
                      std::size_t row_bytes, bool top_down = false, std::uint32_t compression = 0,
                      const std::vector<std::uint32_t>& masks = {}) {
  // Bitmap rows are padded to four bytes: 2 pixels of 24 bits give (48 + 31) / 32 * 4 = 8.
  const std::size_t stride = ((static_cast<std::size_t>(width) * bits + 31) / 32) * 4;
  const std::size_t extra = masks.size() * 4;
  // Pixels follow the two headers, the masks and the palette: three masks and no palette put them
  // at 14 + 40 + 12 = 66.
  const std::size_t offset = 14 + 40 + extra + palette_bgr.size() * 4;
  Bytes b(offset + stride * static_cast<std::size_t>(height), 0);
  b[0] = 'B';
  b[1] = 'M';
  Put32(b, 2, static_cast<std::uint32_t>(b.size()));
  Put32(b, 10, static_cast<std::uint32_t>(offset));
  Put32(b, 14, 40);
  Put32(b, 18, static_cast<std::uint32_t>(width));
  // A negative height marks top-down rows; -3 is stored as 0xFFFFFFFD.
  Put32(b, 22, static_cast<std::uint32_t>(top_down ? -height : height));
  Put16(b, 26, 1);
  Put16(b, 28, bits);
  Put32(b, 30, compression);
  Put32(b, 46, static_cast<std::uint32_t>(palette_bgr.size()));
  for (std::size_t i = 0; i < masks.size(); ++i) Put32(b, 54 + 4 * i, masks[i]);
  for (std::size_t i = 0; i < palette_bgr.size(); ++i) Put32(b, 54 + extra + 4 * i, palette_bgr[i]);
  // In a bottom-up file of 3 rows, the caller's row 0 lands in file row 2. `row_bytes` must not
  // exceed the stride, or a row would run into the next.
  for (std::int32_t y = 0; y < height; ++y) {
    const std::size_t file_row =
        top_down ? static_cast<std::size_t>(y) : static_cast<std::size_t>(height - 1 - y);
    for (std::size_t k = 0; k < row_bytes; ++k)
      b[offset + file_row * stride + k] = rows[static_cast<std::size_t>(y) * row_bytes + k];
  }
  return b;
}

// A PNG signature and IHDR chunk claiming a size, with a valid CRC, and no data.
inline Bytes PngHeaderOnly(std::uint32_t width, std::uint32_t height) {
  Bytes b = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
  auto be32 = [&b](std::uint32_t v) {
    for (int i = 3; i >= 0; --i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  };
  be32(width);
  be32(height);
  // Eight bits a sample, colour type 2 (RGB), then zero for compression, filter and interlace.
  b.insert(b.end(), {8, 2, 0, 0, 0});
  // The CRC covers the chunk type and its 13 data bytes, 17 from offset 12, but not the length
  // field. With a wrong one the decoder could refuse the chunk before it looked at the size.
  const uLong crc = crc32(0, b.data() + 12, 17);
  be32(static_cast<std::uint32_t>(crc));
  return b;
}

}  // namespace plotwright::testing
