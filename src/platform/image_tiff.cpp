// TIFF through libtiff, read from memory. Bilevel pictures keep one bit per
// pixel; everything else goes through libtiff's RGBA interface in bands of
// strips or tiles, so a large picture is never held whole.
#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/image_decoders.h"

namespace plotwright {

namespace {

// Serves as both the file handle and the error sink for libtiff, so it has to outlive the TIFF
// object.
struct TiffSource {
  const std::uint8_t* data = nullptr;
  std::uint64_t size = 0;
  std::uint64_t pos = 0;
  char message[256] = {};
};

// Gives fewer bytes than asked near the end and 0 at or past it, which libtiff treats as a failed
// read. The position test comes first because SeekProc can leave pos beyond size, where the
// subtraction would wrap.
tmsize_t ReadProc(thandle_t h, void* out, tmsize_t n) {
  auto* s = static_cast<TiffSource*>(h);
  if (n <= 0 || s->pos >= s->size) return 0;
  const std::uint64_t k = std::min<std::uint64_t>(static_cast<std::uint64_t>(n), s->size - s->pos);
  std::memcpy(out, s->data + s->pos, k);
  s->pos += k;
  return static_cast<tmsize_t>(k);
}

tmsize_t WriteProc(thandle_t, void*, tmsize_t) { return 0; }

toff_t SeekProc(thandle_t h, toff_t off, int whence) {
  auto* s = static_cast<TiffSource*>(h);
  std::uint64_t base = 0;
  if (whence == SEEK_CUR) base = s->pos;
  if (whence == SEEK_END) base = s->size;
  const std::uint64_t target = base + off;
  // A sum that wraps around is refused and pos stays as it was. A target past the end is accepted;
  // the next read then returns nothing.
  if (target < base) return static_cast<toff_t>(-1);
  s->pos = target;
  return target;
}

int CloseProc(thandle_t) { return 0; }
toff_t SizeProc(thandle_t h) { return static_cast<TiffSource*>(h)->size; }
// Zero means no memory mapping is offered, so data comes through ReadProc.
int MapProc(thandle_t, void**, toff_t*) { return 0; }
void UnmapProc(thandle_t, void*, toff_t) {}

// Keeps only the first message, since later ones tend to be consequences of it. Returning 1 tells
// libtiff the error is handled, so its global handler is not called.
int OnError(TIFF*, void* user, const char*, const char* fmt, va_list ap) {
  auto* s = static_cast<TiffSource*>(user);
  if (s->message[0] == 0) std::vsnprintf(s->message, sizeof(s->message), fmt, ap);
  return 1;
}

int OnWarning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

std::uint8_t Blend(std::uint32_t c, std::uint32_t a) {
  return static_cast<std::uint8_t>((c * a + 255 * (255 - a) + 127) / 255);
}

}  // namespace

// Opens the data through the callbacks above and checks the size, then takes one of two paths:
// packed scanlines for plain bilevel strips, or bands of RGBA pixels for the rest. Both deliver
// rows from the top to a TsgBitmapBuilder.
TsgBitmap DecodeTiff(std::span<const std::uint8_t> data) {
  TiffSource src;
  src.data = data.data();
  src.size = data.size();
  TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
  if (options == nullptr) throw EsgImageDecodeError("TIFF decoder unavailable");
  // Caps any single allocation libtiff makes at 256 MiB, so sizes claimed by tags cannot demand
  // more.
  TIFFOpenOptionsSetMaxSingleMemAlloc(options, tmsize_t{256} << 20);
  TIFFOpenOptionsSetErrorHandlerExtR(options, &OnError, &src);
  TIFFOpenOptionsSetWarningHandlerExtR(options, &OnWarning, &src);
  TIFF* tif = TIFFClientOpenExt("picture", "rm", &src, &ReadProc, &WriteProc, &SeekProc, &CloseProc,
                                &SizeProc, &MapProc, &UnmapProc, options);
  // libtiff takes over the settings while opening, so the options can go at once, whether or not
  // the open succeeded.
  TIFFOpenOptionsFree(options);
  if (tif == nullptr)
    throw EsgImageDecodeError(src.message[0] ? src.message : "Cannot read the TIFF data");
  struct Guard {
    TIFF* t;
    ~Guard() { TIFFClose(t); }
  } guard{tif};
  // Prefers libtiff's own message and uses the fallback only when none was recorded.
  auto fail = [&](const char* fallback) -> EsgImageDecodeError {
    return EsgImageDecodeError(src.message[0] ? src.message : fallback);
  };

  std::uint32_t w = 0, h = 0;
  if (!TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w) || !TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h))
    throw fail("The TIFF picture has no size");
  CheckImageSize(w, h);
  const auto width = static_cast<std::int32_t>(w);
  const auto height = static_cast<std::int32_t>(h);

  std::uint16_t bits = 1, samples = 1, photometric = 0, planar = PLANARCONFIG_CONTIG;
  // Absent tags get their standard defaults here. The photometric tag is read without one, so a
  // file lacking it never takes the bilevel path.
  TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
  TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
  const bool has_photometric = TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric) != 0;

  // Bilevel scans: one bit per pixel, read line by line.
  if (has_photometric && bits == 1 && samples == 1 && !TIFFIsTiled(tif) &&
      (photometric == PHOTOMETRIC_MINISWHITE || photometric == PHOTOMETRIC_MINISBLACK)) {
    const tmsize_t line = TIFFScanlineSize(tif);
    const std::size_t stride = TsgBitmap::MinStride(width, 1);
    // PutRow copies stride bytes from the line, so a shorter line must be refused.
    if (line <= 0 || static_cast<std::size_t>(line) < stride)
      throw fail("Unexpected TIFF line size");
    std::vector<std::uint8_t> row(static_cast<std::size_t>(line));
    std::vector<std::uint32_t> palette = {0x000000, 0xFFFFFF};
    // In this kind of file 0 is white; swapping the two palette entries avoids inverting every
    // row.
    if (photometric == PHOTOMETRIC_MINISWHITE) std::swap(palette[0], palette[1]);
    TsgBitmapBuilder builder(width, height, 1, palette);
    for (std::int32_t y = 0; y < height; ++y) {
      // Lines are read strictly in order, which compressed strips need, as they cannot be entered
      // at an arbitrary line.
      if (TIFFReadScanline(tif, row.data(), static_cast<std::uint32_t>(y), 0) < 0)
        throw fail("The TIFF data is damaged");
      builder.PutRow(y, row.data());
    }
    return builder.Finish();
  }

  char emsg[1024] = {};
  if (!TIFFRGBAImageOK(tif, emsg)) throw EsgImageDecodeError(emsg[0] ? emsg : "Unsupported TIFF");
  TIFFRGBAImage img{};
  if (!TIFFRGBAImageBegin(&img, tif, 1, emsg))
    throw EsgImageDecodeError(emsg[0] ? emsg : "Unsupported TIFF");
  // Made only after Begin has succeeded, and destroyed before the outer guard closes the TIFF that
  // img refers to.
  struct ImageGuard {
    TIFFRGBAImage& i;
    ~ImageGuard() { TIFFRGBAImageEnd(&i); }
  } image_guard{img};
  // Makes libtiff deliver the top row first, as the builder expects; its default puts the bottom
  // row first.
  img.req_orientation = ORIENTATION_TOPLEFT;

  // Rows per band: the whole picture when it is small, else one strip or
  // tile row at a time.
  std::int64_t band = height;
  if (static_cast<std::int64_t>(width) * height > kReduceImagePixels) {
    std::uint32_t unit = 0;
    if (TIFFIsTiled(tif))
      TIFFGetField(tif, TIFFTAG_TILELENGTH, &unit);
    else
      TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &unit);
    // A file without a rows-per-strip tag reports a huge default, which becomes the full height; a
    // value of 0 becomes 1, so the loop below always advances.
    band = std::clamp<std::int64_t>(unit, 1, height);
    // The limit is 67108864 pixels, or 256 MiB of raster: a width of 10000 with 8000 rows per
    // strip makes 80 million and is refused.
    if (band * width > (std::int64_t{64} << 20)) throw fail("The TIFF strips are too large");
  }
  std::vector<std::uint32_t> raster(static_cast<std::size_t>(band * width));
  std::vector<std::uint8_t> bgr(3 * static_cast<std::size_t>(width));
  TsgBitmapBuilder builder(width, height, 24);
  for (std::int64_t y0 = 0; y0 < height; y0 += band) {
    // Each band begins on a strip or tile boundary and only the last may be shorter: with 10000
    // rows and a unit of 256, 39 full bands cover 9984 rows and the last has 16.
    const auto rows = static_cast<std::uint32_t>(std::min<std::int64_t>(band, height - y0));
    img.row_offset = static_cast<int>(y0);
    img.col_offset = 0;
    if (!TIFFRGBAImageGet(&img, raster.data(), w, rows)) throw fail("The TIFF data is damaged");
    for (std::uint32_t r = 0; r < rows; ++r) {
      const std::uint32_t* p = raster.data() + static_cast<std::size_t>(r) * w;
      for (std::size_t x = 0; x < w; ++x) {
        const std::uint32_t a = TIFFGetA(p[x]);
        // Written in B, G, R order, the byte order of the 24-bit rows given to the builder.
        bgr[3 * x] = Blend(TIFFGetB(p[x]), a);
        bgr[3 * x + 1] = Blend(TIFFGetG(p[x]), a);
        bgr[3 * x + 2] = Blend(TIFFGetR(p[x]), a);
      }
      builder.PutRow(static_cast<std::int32_t>(y0 + r), bgr.data());
    }
  }
  return builder.Finish();
}

}  // namespace plotwright
