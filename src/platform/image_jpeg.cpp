// JPEG through libjpeg(-turbo). Its errors arrive by longjmp into functions
// that hold no objects with destructors. Large pictures are scaled down by
// the decoder itself (1/2, 1/4, 1/8) before the area reduction.
#include <cstdio>
// jpeglib.h needs FILE and size_t first.
#include <jerror.h>
#include <jpeglib.h>

#include <csetjmp>
#include <cstring>
#include <vector>

#include "platform/image_decoders.h"

namespace plotwright {

namespace {

// The library only knows pub, and OnErrorExit casts its address back to the whole struct, so pub
// must stay the first member.
struct JpegError {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

// libjpeg requires that this handler does not return. The text is formatted into the struct before
// the jump, so the caller can still throw it afterwards.
void OnErrorExit(j_common_ptr info) {
  auto* e = reinterpret_cast<JpegError*>(info->err);
  (*info->err->format_message)(info, e->message);
  std::longjmp(e->jump, 1);
}

// Negative levels are warnings and the others are trace output. Warnings apart from the early end
// are dropped and decoding goes on.
void OnMessage(j_common_ptr info, int level) {
  // A file that ends early would be filled with grey: refuse it instead.
  if (level < 0 && info->err->msg_code == JWRN_JPEG_EOF) OnErrorExit(info);
}

// Replaces the library's default, which prints to stderr; failures are reported by exception.
void OnOutput(j_common_ptr) {}

struct JpegState {
  jpeg_decompress_struct cinfo;
  JpegError err;
  bool created = false;
};

// A jump may only land in a function that is still running, so each wrapper here sets its own
// point before calling the library and turns a jump into false.
bool ReadHeader(JpegState& s, const std::uint8_t* data, std::size_t size) {
  if (setjmp(s.err.jump)) return false;
  jpeg_create_decompress(&s.cinfo);
  // Set only once creation has succeeded, so that the guard in DecodeJpeg does not destroy a
  // struct that was never set up.
  s.created = true;
  // Progressive pictures keep coefficients for the whole image: bounded here.
  s.cinfo.mem->max_memory_to_use = 512L << 20;
  jpeg_mem_src(&s.cinfo, data, static_cast<unsigned long>(size));
  jpeg_read_header(&s.cinfo, TRUE);
  return true;
}

// Colour space and scale take effect only between reading the header and starting decompression;
// output_width and output_height are final after this.
bool Start(JpegState& s, J_COLOR_SPACE out, unsigned denom) {
  if (setjmp(s.err.jump)) return false;
  s.cinfo.out_color_space = out;
  s.cinfo.scale_num = 1;
  s.cinfo.scale_denom = denom;
  jpeg_start_decompress(&s.cinfo);
  return true;
}

bool ReadRow(JpegState& s, std::uint8_t* row) {
  if (setjmp(s.err.jump)) return false;
  JSAMPROW rows[1] = {row};
  return jpeg_read_scanlines(&s.cinfo, rows, 1) == 1;
}

// An error here is ignored because the caller already has all its rows.
void Finish(JpegState& s) {
  if (setjmp(s.err.jump)) return;
  jpeg_finish_decompress(&s.cinfo);
}

}  // namespace

// Runs ReadHeader, Start, one ReadRow per output line and Finish in that order, and throws only
// outside the setjmp wrappers.
TsgBitmap DecodeJpeg(std::span<const std::uint8_t> data) {
  if (data.empty()) throw EsgImageDecodeError("The JPEG data is empty");
  JpegState s{};
  // The error manager must be in place before ReadHeader creates the decompressor, since creation
  // itself can report an error.
  s.cinfo.err = jpeg_std_error(&s.err.pub);
  s.err.pub.error_exit = &OnErrorExit;
  s.err.pub.emit_message = &OnMessage;
  s.err.pub.output_message = &OnOutput;
  // Default text for a failure that formats no message, such as ReadRow getting no line.
  std::strcpy(s.err.message, "JPEG error");
  struct Guard {
    JpegState& s;
    ~Guard() {
      if (s.created) jpeg_destroy_decompress(&s.cinfo);
    }
  } guard{s};

  if (!ReadHeader(s, data.data(), data.size())) throw EsgImageDecodeError(s.err.message);
  CheckImageSize(s.cinfo.image_width, s.cinfo.image_height);

  // B, G, R is the bitmap's own 24-bit order, so these rows go to the builder without conversion.
  // The library turns YCCK into CMYK but not CMYK into RGB, so that last step is done below.
  J_COLOR_SPACE out = JCS_EXT_BGR;
  if (s.cinfo.jpeg_color_space == JCS_GRAYSCALE) out = JCS_GRAYSCALE;
  if (s.cinfo.jpeg_color_space == JCS_CMYK || s.cinfo.jpeg_color_space == JCS_YCCK) out = JCS_CMYK;
  // Let the decoder scale by powers of two while the larger side stays at or
  // above the reduced size.
  unsigned denom = 1;
  const std::int64_t w = s.cinfo.image_width;
  const std::int64_t h = s.cinfo.image_height;
  if (w * h > kReduceImagePixels) {
    // For 20000 x 10000, halving gives 10000 and then 5000, both at least 4096, while an eighth
    // would give 2500; denom stops at 4 and the decoder delivers 5000 x 2500.
    const std::int64_t big = std::max(w, h);
    while (denom < 8 && (big + 2 * denom - 1) / (2 * denom) >= kReducedImageSide) denom *= 2;
  }
  if (!Start(s, out, denom)) throw EsgImageDecodeError(s.err.message);
  const auto width = static_cast<std::int32_t>(s.cinfo.output_width);
  const auto height = static_cast<std::int32_t>(s.cinfo.output_height);
  const int components = s.cinfo.output_components;
  const bool gray = out == JCS_GRAYSCALE;
  // The row buffer and the loops below rely on this component count.
  if (width <= 0 || height <= 0 || components != (gray ? 1 : out == JCS_CMYK ? 4 : 3))
    throw EsgImageDecodeError("Unexpected JPEG layout");

  std::vector<std::uint32_t> palette;
  if (gray) {
    palette.resize(256);
    for (std::uint32_t i = 0; i < 256; ++i) palette[i] = i | (i << 8) | (i << 16);
  }
  TsgBitmapBuilder builder(width, height, gray ? 8 : 24, palette);
  std::vector<std::uint8_t> row(static_cast<std::size_t>(width) * components);
  std::vector<std::uint8_t> bgr(out == JCS_CMYK ? 3 * static_cast<std::size_t>(width) : 0);
  // Adobe writes CMYK inverted.
  const bool inverted = s.cinfo.saw_Adobe_marker;
  for (std::int32_t y = 0; y < height; ++y) {
    if (!ReadRow(s, row.data())) throw EsgImageDecodeError(s.err.message);
    if (out != JCS_CMYK) {
      builder.PutRow(y, row.data());
      continue;
    }
    for (std::size_t x = 0; x < static_cast<std::size_t>(width); ++x) {
      const std::uint8_t* p = &row[4 * x];
      std::uint32_t c = p[0], m = p[1], ye = p[2], k = p[3];
      // From here on 255 means no ink, so each channel is the ink value times black over 255: c =
      // 255 with k = 128 gives red 128.
      if (!inverted) {
        c = 255 - c;
        m = 255 - m;
        ye = 255 - ye;
        k = 255 - k;
      }
      bgr[3 * x] = static_cast<std::uint8_t>((ye * k + 127) / 255);
      bgr[3 * x + 1] = static_cast<std::uint8_t>((m * k + 127) / 255);
      bgr[3 * x + 2] = static_cast<std::uint8_t>((c * k + 127) / 255);
    }
    builder.PutRow(y, bgr.data());
  }
  Finish(s);
  return builder.Finish();
}

}  // namespace plotwright
