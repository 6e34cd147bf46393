/*
 * Feeds the decoders small pictures made by the writers of image_files.h and compares the bitmaps
 * that come back with the samples that went in. PixelAt turns a row of whatever depth into RGB
 * first, so one form of expectation serves 1, 8, 16 and 24 bits per pixel. Later cases cut or
 * corrupt valid files, or patch headers to claim huge sizes, and accept only a consistent bitmap
 * or EsgImageDecodeError. The last case checks how a picture with too many pixels is scaled down.
 */
#include "platform/image_decoders.h"

#include <gtest/gtest.h>

#include <random>

#include "image_files.h"

namespace plotwright {
namespace {

using testing::Bytes;

// Colour of pixel (x, y) as 0x00BBGGRR, whatever the depth.
std::uint32_t PixelAt(const TsgBitmap& b, std::int32_t x, std::int32_t y) {
  // BitmapRowToRgb converts whole rows, so the buffer takes three bytes for each pixel of the row
  // and x must be below Width.
  std::vector<std::uint8_t> rgb(3 * static_cast<std::size_t>(b.Width));
  BitmapRowToRgb(b.Row(y), b.Width, b.BitsPerPixel, b.Palette, rgb.data());
  const auto i = 3 * static_cast<std::size_t>(x);
  return rgb[i] | (rgb[i + 1] << 8) | (static_cast<std::uint32_t>(rgb[i + 2]) << 16);
}

// Packed rows, top first, samples interleaved. Columns, rows and components add different steps
// modulo 256, so a shifted row or swapped channel shows: component 0 of pixel (2, 1) is 2 * 37 +
// 11 = 85.
Bytes Gradient(int w, int h, int components) {
  Bytes p(static_cast<std::size_t>(w * h * components));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < components; ++c)
        p[static_cast<std::size_t>((y * w + x) * components + c)] =
            static_cast<std::uint8_t>((x * 37 + y * 11 + c * 80) & 0xFF);
  return p;
}

TEST(ImageDecoders, PngKeepsItsDepthAndColours) {
  // True colour: 24-bit, pixels as written.
  const Bytes rgb = Gradient(9, 7, 3);
  TsgBitmap b = DecodeImage(testing::WritePng(9, 7, PNG_FORMAT_RGB, rgb));
  ASSERT_TRUE(b.IsConsistent());
  EXPECT_EQ(b.BitsPerPixel, 24);
  EXPECT_EQ(b.Width, 9);
  EXPECT_EQ(b.Height, 7);
  // First, middle and last row and column. A row takes 27 bytes, no multiple of four, so mixing up
  // padded and packed rows would shift the later ones.
  for (int y : {0, 3, 6})
    for (int x : {0, 4, 8}) {
      const std::size_t i = static_cast<std::size_t>((y * 9 + x) * 3);
      EXPECT_EQ(PixelAt(b, x, y), rgb[i] | (rgb[i + 1] << 8) | (rgb[i + 2] << 16));
    }

  // Grey: an 8-bit palette ramp.
  b = DecodeImage(testing::WritePng(6, 6, PNG_FORMAT_GRAY, Gradient(6, 6, 1)));
  EXPECT_EQ(b.BitsPerPixel, 8);
  EXPECT_EQ(b.Palette.size(), 256u);
  // Multiplying by 0x010101 repeats the grey level in all three bytes: 85 gives 0x555555.
  EXPECT_EQ(PixelAt(b, 2, 1), 0x010101u * ((2 * 37 + 11) & 0xFF));

  // A fully transparent pixel shows the white page.
  Bytes rgba = Gradient(6, 6, 4);
  // Byte 3 is the alpha of pixel (0, 0); its colour samples 0, 80 and 160 must not show through.
  rgba[3] = 0;
  b = DecodeImage(testing::WritePng(6, 6, PNG_FORMAT_RGBA, rgba));
  EXPECT_EQ(b.BitsPerPixel, 24);
  EXPECT_EQ(PixelAt(b, 0, 0), 0xFFFFFFu);

  // Palette pictures stay indexed.
  const Bytes map = {255, 0, 0, 0, 0, 255};
  // The width is even, so each row starts with index 0, which is red in the map; index 1 is blue.
  Bytes indices(36);
  for (std::size_t i = 0; i < indices.size(); ++i) indices[i] = static_cast<std::uint8_t>(i % 2);
  b = DecodeImage(testing::WritePng(6, 6, PNG_FORMAT_RGB_COLORMAP, indices, map));
  ASSERT_TRUE(b.IsIndexed());
  ASSERT_GE(b.Palette.size(), 2u);
  EXPECT_EQ(PixelAt(b, 0, 0), 0x0000FFu);
  EXPECT_EQ(PixelAt(b, 1, 0), 0xFF0000u);
}

TEST(ImageDecoders, JpegTiffAndBmpDecode) {
  // JPEG is lossy: colours within a few levels.
  Bytes flat(16 * 16 * 3);
  // A flat colour leaves no edges for the block transform or reduced chroma to smear, so the
  // tolerance can stay small.
  for (std::size_t i = 0; i < flat.size(); i += 3) {
    flat[i] = 200;
    flat[i + 1] = 100;
    flat[i + 2] = 30;
  }
  TsgBitmap b = DecodeImage(testing::WriteJpeg(16, 16, 3, flat));
  ASSERT_TRUE(b.IsConsistent());
  EXPECT_EQ(b.BitsPerPixel, 24);
  const std::uint32_t c = PixelAt(b, 5, 5);
  EXPECT_NEAR(static_cast<int>(c & 0xFF), 200, 4);
  EXPECT_NEAR(static_cast<int>((c >> 8) & 0xFF), 100, 4);
  EXPECT_NEAR(static_cast<int>(c >> 16), 30, 4);
  b = DecodeImage(testing::WriteJpeg(10, 8, 1, Bytes(80, 77)));
  EXPECT_EQ(b.BitsPerPixel, 8);
  EXPECT_NEAR(static_cast<int>(PixelAt(b, 3, 3) & 0xFF), 77, 2);

  // TIFF: RGB through the RGBA reader, bilevel kept at one bit.
  const Bytes rgb = Gradient(7, 5, 3);
  b = DecodeImage(testing::WriteTiff(7, 5, 3, 8, PHOTOMETRIC_RGB, rgb, COMPRESSION_LZW));
  ASSERT_TRUE(b.IsConsistent());
  EXPECT_EQ(b.BitsPerPixel, 24);
  // The last pixel: (4 * 7 + 6) * 3 = 102, so samples 102 to 104 end the 105 of the picture.
  EXPECT_EQ(PixelAt(b, 6, 4), rgb[102] | (rgb[103] << 8) | (rgb[104] << 16));
  Bytes bilevel(2 * 9);
  bilevel[0] = 0x80;  // top-left pixel set
  // MINISWHITE makes zero bits white, so only the single set bit is black.
  b = DecodeImage(testing::WriteTiff(9, 9, 1, 1, PHOTOMETRIC_MINISWHITE, bilevel));
  EXPECT_EQ(b.BitsPerPixel, 1);
  EXPECT_EQ(PixelAt(b, 0, 0), 0x000000u);  // ink on white
  EXPECT_EQ(PixelAt(b, 1, 0), 0xFFFFFFu);

  // BMP: bottom-up and top-down rows, palettes, 5-6-5 masks.
  const Bytes idx = {0, 1, 1, 0, 2, 2, 2, 2, 1, 0, 0, 1};
  // The caller's rows are the same in both passes; only their order in the file changes, so the
  // expected pixels stay equal.
  for (bool top_down : {false, true}) {
    b = DecodeImage(testing::WriteBmp(4, 3, 8, {0x0000FF, 0x00FF00, 0xFF0000}, idx, 4, top_down));
    ASSERT_TRUE(b.IsConsistent());
    EXPECT_EQ(b.BitsPerPixel, 8);
    EXPECT_EQ(PixelAt(b, 0, 0), 0xFF0000u);  // blue (palette entries are BGR)
    EXPECT_EQ(PixelAt(b, 1, 0), 0x00FF00u);
    EXPECT_EQ(PixelAt(b, 0, 1), 0x0000FFu);
  }
  Bytes px565(4 * 2 * 2);
  testing::Put16(px565, 0, 0xF800);  // red
  // Compression 3 says that colour masks follow the info header. 0xF800 fills the five red bits,
  // which must widen to a full 255.
  b = DecodeImage(testing::WriteBmp(4, 2, 16, {}, px565, 8, false, 3, {0xF800, 0x7E0, 0x1F}));
  EXPECT_EQ(b.BitsPerPixel, 16);
  EXPECT_EQ(PixelAt(b, 0, 0), 0x0000FFu);
}

// Every prefix of a valid file and random damage either decode to a
// consistent bitmap or raise the decoder's error.
TEST(ImageDecoders, TruncatedAndDamagedFilesFailCleanly) {
  const std::vector<Bytes> files = {
      testing::WritePng(12, 10, PNG_FORMAT_RGB, Gradient(12, 10, 3)),
      testing::WriteJpeg(12, 10, 3, Gradient(12, 10, 3)),
      testing::WriteTiff(12, 10, 3, 8, PHOTOMETRIC_RGB, Gradient(12, 10, 3), COMPRESSION_LZW),
      testing::WriteBmp(12, 10, 24, {}, Gradient(12, 10, 3), 36),
  };
  // The fixed seed repeats the same damage in each run.
  std::mt19937 random(1234);
  for (const Bytes& file : files) {
    ASSERT_GT(file.size(), 40u);
    ASSERT_NO_THROW(DecodeImage(file));
    // Both outcomes pass; an exception of another type escapes the lambda and fails the test.
    auto check = [](const Bytes& data) {
      try {
        const TsgBitmap b = DecodeImage(data);
        EXPECT_TRUE(b.IsConsistent());
      } catch (const EsgImageDecodeError&) {
      }
    };
    // The step grows with n: every length up to 16 is tried, then 16 goes to 18 and 160 to 171, so
    // headers are cut densely and long files stay cheap.
    for (std::size_t n = 0; n < file.size(); n += 1 + n / 16) {
      const Bytes cut(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(n));
      // A file cut before its pixel data is complete is refused.
      if (n + 20 < file.size() && n >= 8) {
        EXPECT_THROW(DecodeImage(cut), EsgImageDecodeError) << "prefix " << n;
      } else {
        // A cut near the end may lose no pixel data, for instance only the 12-byte IEND chunk of a
        // PNG, so here either outcome is allowed.
        check(cut);
      }
    }
    for (int round = 0; round < 200; ++round) {
      // Each round starts from the intact file, so damage does not pile up.
      Bytes damaged = file;
      for (int k = 0; k < 4; ++k)
        damaged[random() % damaged.size()] = static_cast<std::uint8_t>(random());
      check(damaged);
    }
  }
  EXPECT_THROW(DecodeImage(Bytes{1, 2, 3}), EsgImageDecodeError);
  EXPECT_THROW(LoadImageFile("/nonexistent/picture.png"), EsgImageDecodeError);
}

TEST(ImageDecoders, HugeClaimedSizesAreRefusedBeforeAllocating) {
  // In 32 bits 100000 * 100000 would wrap to 1410065408, and 65535 * 65535 would be negative if
  // signed. 900 million pixels still pass.
  EXPECT_THROW(CheckImageSize(100000, 100000), EsgImageDecodeError);
  EXPECT_THROW(CheckImageSize(65535, 65535), EsgImageDecodeError);
  EXPECT_NO_THROW(CheckImageSize(30000, 30000));

  EXPECT_THROW(DecodePng(testing::PngHeaderOnly(100000, 100000)), EsgImageDecodeError);
  EXPECT_THROW(DecodePng(testing::PngHeaderOnly(60000, 60000)), EsgImageDecodeError);

  Bytes bmp = testing::WriteBmp(2, 2, 24, {}, Bytes(12), 6);
  testing::Put32(bmp, 18, 100000);
  testing::Put32(bmp, 22, 100000);
  // The message is compared as well, because the missing pixel data alone could also make the
  // decoder fail.
  try {
    DecodeBmp(bmp);
    ADD_FAILURE() << "a 100000 x 100000 bitmap was accepted";
  } catch (const EsgImageDecodeError& e) {
    EXPECT_STREQ(e.what(), "The picture is too large");
  }

  // TIFF and JPEG headers patched to claim huge sizes.
  Bytes tiff = testing::WriteTiff(3, 3, 1, 8, PHOTOMETRIC_MINISBLACK, Bytes(9, 5));
  ASSERT_FALSE(tiff.empty());
  const std::uint32_t ifd = tiff[4] | (tiff[5] << 8) | (tiff[6] << 16) | (tiff[7] << 24);
  const std::uint32_t entries = tiff[ifd] | (tiff[ifd + 1] << 8);
  for (std::uint32_t i = 0; i < entries; ++i) {
    // A directory is a 16-bit entry count followed by 12-byte entries: tag at +0, type at +2,
    // count at +4, value at +8.
    const std::size_t e = ifd + 2 + 12 * i;
    const std::uint32_t tag = tiff[e] | (tiff[e + 1] << 8);
    // Tags 256 and 257 are the width and length. Their type is set to LONG because 100000 does not
    // fit in 16 bits.
    if (tag != 256 && tag != 257) continue;
    testing::Put16(tiff, e + 2, 4);  // LONG
    testing::Put32(tiff, e + 8, 100000);
  }
  EXPECT_THROW(DecodeTiff(tiff), EsgImageDecodeError);

  Bytes jpeg = testing::WriteJpeg(8, 8, 1, Bytes(64, 9));
  for (std::size_t i = 2; i + 9 < jpeg.size(); ++i) {
    if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) {  // SOF0: height, width at +5, +7
      jpeg[i + 5] = jpeg[i + 7] = 0xFD;
      jpeg[i + 6] = jpeg[i + 8] = 0xE8;  // 65000
      break;
    }
  }
  EXPECT_THROW(DecodeJpeg(jpeg), EsgImageDecodeError);
}

TEST(ImageDecoders, LargePicturesAreReducedToTheirLargerSide) {
  // 5200 x 4000 pixels (above 1.2 x 16777216): blue up to column 2600, red after.
  const std::int32_t w = 5200, h = 4000;
  Bytes rows(static_cast<std::size_t>(w) * h);
  // Index 1 fills columns 2601 to 5199, 2599 in all, and columns 0 to 2600 keep index 0.
  for (std::int32_t y = 0; y < h; ++y)
    std::fill_n(rows.begin() + static_cast<std::ptrdiff_t>(y) * w + w / 2 + 1, w / 2 - 1, 1);
  const TsgBitmap b = DecodeBmp(testing::WriteBmp(w, h, 8, {0x0000FF, 0xFF0000}, rows, w));
  ASSERT_TRUE(b.IsConsistent());
  EXPECT_EQ(b.Width, kReducedImageSide);
  EXPECT_EQ(b.Height, 3151);  // 4000 * 4096 / 5200, rounded
  // Blending makes colours that the palette lacks, so the 8-bit picture comes back as 24-bit.
  EXPECT_EQ(b.BitsPerPixel, 24);
  EXPECT_EQ(PixelAt(b, 10, 10), 0xFF0000u);  // palette entries are BGR: blue
  EXPECT_EQ(PixelAt(b, 4000, 3000), 0x0000FFu);
  // The column that straddles the halves is a blend.
  const std::uint32_t mid = PixelAt(b, 2048, 100);
  EXPECT_NE(mid, 0xFF0000u);
  EXPECT_NE(mid, 0x0000FFu);
}

}  // namespace
}  // namespace plotwright
