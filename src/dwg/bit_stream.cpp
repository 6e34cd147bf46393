/*
 * Decodes bit-packed DWG values from a byte buffer. The position lives in the caller's cursor and
 * the readers leave the stream unchanged, so fields must be read or skipped in exactly their
 * stored order; one wrong width misaligns whatever follows. The small bit and byte readers check
 * bounds themselves, and wider values are built from them or from ReadBytes. Prefixed values first
 * read two or three bits that choose between a stored payload and an implied constant. Strings,
 * handles and colours combine these pieces.
 */
#include "dwg/bit_stream.h"

#include <cmath>
#include <cstring>

#include "dwg/dwg_errors.h"

namespace plotwright {

const std::uint8_t kDwgHeaderSentinel[16] = {0xCF, 0x7B, 0x1F, 0x23, 0xFD, 0xDE, 0x38, 0xA9,
                                             0x5F, 0x7C, 0x68, 0xB8, 0x4E, 0x6D, 0x33, 0x5F};
const std::uint8_t kDwgClassesSentinel[16] = {0x8D, 0xA1, 0xC4, 0xB8, 0xC4, 0xA9, 0xF8, 0xC5,
                                              0xC0, 0xDC, 0xF4, 0x5F, 0xE7, 0xCF, 0xB6, 0x8A};

// Infinities fail the magnitude test as well, so the result is always finite.
double SanitizeDouble(double value) {
  if (std::isnan(value) || std::fabs(value) > 1.0E101) return 0.0;
  return value;
}

// Indexes without a case, such as 31, 42 and 43, fall to 0.
int DwgCodePage(int index) {
  switch (index) {
    case 28:
      return 1250;
    case 29:
      return 1251;
    case 30:
      return 1252;
    case 32:
      return 1253;
    case 33:
      return 1254;
    case 34:
      return 1255;
    case 35:
      return 1256;
    case 36:
      return 1257;
    case 37:
      return 874;
    case 38:
      return 932;
    case 39:
      return 936;
    case 40:
      return 949;
    case 41:
      return 950;
    case 44:
      return 1258;
    default:
      return 0;
  }
}

// Indexes 0 to 23 go through the table of hundredths of a millimetre: index 7 gives 25, hence
// 0.25. Anything outside 0 to 31 counts as by layer.
double DwgLineWeight(int index) {
  static constexpr int kHundredths[24] = {0,  5,  9,  13, 15, 18,  20,  25,  30,  35,  40,  50,
                                          53, 60, 70, 80, 90, 100, 106, 120, 140, 158, 200, 211};
  int v;
  if (index >= 0 && index < 24) {
    v = kHundredths[index];
  } else if (index >= 24 && index <= 29) {
    v = -1;
  } else if (index == 30) {
    v = -2;
  } else if (index == 31) {
    v = -3;
  } else {
    v = -1;
  }
  // Only positive widths are scaled; 0 and the negative markers pass through unchanged.
  return v > 0 ? v * 0.01 : static_cast<double>(v);
}

// Swaps the outer bytes, since FromRGB is handed red in the low byte: 0xFF8000 becomes 0x0080FF.
// Bits above the low 24 are dropped.
TsgColorCAD DwgTrueColor(std::uint32_t v) {
  return TsgColorCAD::FromRGB(((v & 0xFF) << 16) | (v & 0xFF00) | ((v >> 16) & 0xFF));
}

void TdwgBitStream::RaisePastEnd() { throw EReadError("DWG data read past the end of the buffer"); }

int TdwgBitStream::ReadB(TdwgCursor& c) const {
  Require(c, 1);
  // Bits count from the top of a byte: cursor 10 is byte 1, bit index 2, reached by a right shift
  // of 5.
  const int bit = (data_[c >> 3] >> (7 - (c & 7))) & 1;
  ++c;
  return bit;
}

int TdwgBitStream::ReadBB(TdwgCursor& c) const {
  Require(c, 2);
  int v = 0;
  for (int i = 0; i < 2; ++i, ++c) v = (v << 1) | ((data_[c >> 3] >> (7 - (c & 7))) & 1);
  return v;
}

int TdwgBitStream::Read3B(TdwgCursor& c) const {
  Require(c, 3);
  int v = 0;
  for (int i = 0; i < 3; ++i, ++c) v = (v << 1) | ((data_[c >> 3] >> (7 - (c & 7))) & 1);
  return v;
}

std::uint8_t TdwgBitStream::ReadRC(TdwgCursor& c) const {
  Require(c, 8);
  const std::size_t i = static_cast<std::size_t>(c >> 3);
  const unsigned shift = static_cast<unsigned>(c & 7);
  c += 8;
  if (shift == 0) return data_[i];
  // c + 8 <= bits and shift > 0 imply that byte i + 1 exists.
  return static_cast<std::uint8_t>((data_[i] << shift) | (data_[i + 1] >> (8 - shift)));
}

void TdwgBitStream::ReadBytes(TdwgCursor& c, void* out, std::size_t n) const {
  // Rejects huge counts first, because n * 8 below could wrap around and slip past the bounds
  // check.
  if (n > bits_ / 8) RaisePastEnd();
  Require(c, std::uint64_t{n} * 8);
  auto* dst = static_cast<std::uint8_t*>(out);
  // On a byte boundary the bytes are copied in one go; otherwise each one is pieced together by
  // ReadRC.
  if ((c & 7) == 0) {
    std::memcpy(dst, data_ + (c >> 3), n);
    c += std::uint64_t{n} * 8;
    return;
  }
  for (std::size_t k = 0; k < n; ++k) dst[k] = ReadRC(c);
}

std::int16_t TdwgBitStream::ReadRS(TdwgCursor& c) const {
  std::uint8_t b[2];
  ReadBytes(c, b, 2);
  return static_cast<std::int16_t>(b[0] | (b[1] << 8));
}

std::int32_t TdwgBitStream::ReadRL(TdwgCursor& c) const {
  std::uint8_t b[4];
  ReadBytes(c, b, 4);
  // Each byte is widened to unsigned before shifting, since a byte of 0x80 or more shifted by 24
  // would not fit a signed int.
  return static_cast<std::int32_t>(std::uint32_t{b[0]} | (std::uint32_t{b[1]} << 8) |
                                   (std::uint32_t{b[2]} << 16) | (std::uint32_t{b[3]} << 24));
}

double TdwgBitStream::ReadRD(TdwgCursor& c) const {
  std::uint8_t b[8];
  ReadBytes(c, b, 8);
  std::uint64_t bits = 0;
  // Starts from the last byte because the value is stored least significant byte first.
  for (int i = 7; i >= 0; --i) bits = (bits << 8) | b[i];
  double v;
  std::memcpy(&v, &bits, 8);
  return SanitizeDouble(v);
}

TFPoint TdwgBitStream::Read2RD(TdwgCursor& c, double z) const {
  const double x = ReadRD(c);
  const double y = ReadRD(c);
  return {x, y, z};
}

TFPoint TdwgBitStream::Read3RD(TdwgCursor& c) const {
  const double x = ReadRD(c);
  const double y = ReadRD(c);
  return {x, y, ReadRD(c)};
}

// The 16-bit form is sign-extended while the one-byte form gives 0 to 255, so callers that want a
// length cast the result back to 16 unsigned bits.
std::int32_t TdwgBitStream::ReadBS(TdwgCursor& c) const {
  switch (ReadBB(c)) {
    case 0:
      return ReadRS(c);
    case 1:
      return ReadRC(c);
    case 2:
      return 0;
    default:
      return 256;
  }
}

// Prefixes 2 and 3 both mean 0 and take no further bits.
std::int32_t TdwgBitStream::ReadBL(TdwgCursor& c) const {
  switch (ReadBB(c)) {
    case 0:
      return ReadRL(c);
    case 1:
      return ReadRC(c);
    default:
      return 0;
  }
}

double TdwgBitStream::ReadBD(TdwgCursor& c) const {
  switch (ReadBB(c)) {
    case 0:
      return ReadRD(c);
    case 1:
      return 1.0;
    default:
      return 0.0;
  }
}

// Patches the bytes of def with those stored. Prefix 0 returns def untouched, 1 replaces its low
// four bytes, 2 its low six, and 3 all eight.
double TdwgBitStream::ReadDD(TdwgCursor& c, double def) const {
  const int prefix = ReadBB(c);
  if (prefix == 0) return def;
  std::uint8_t b[8];
  std::memcpy(b, &def, 8);  // little-endian image of the default
  static_assert(sizeof(double) == 8);
  switch (prefix) {
    case 1:
      ReadBytes(c, b, 4);
      break;
    case 2:
      // Bytes 4 and 5 are stored ahead of bytes 0 to 3, so these two reads cannot be swapped. The
      // top two bytes, with sign and exponent, stay those of def.
      ReadBytes(c, b + 4, 2);
      ReadBytes(c, b, 4);
      break;
    default:
      ReadBytes(c, b, 8);
      break;
  }
  double v;
  std::memcpy(&v, b, 8);
  return SanitizeDouble(v);
}

// The three-bit prefix is a byte count from 0 to 7, least significant byte first; a count of 0
// gives 0.
std::uint64_t TdwgBitStream::ReadBLL(TdwgCursor& c) const {
  const int n = Read3B(c);
  std::uint64_t v = 0;
  for (int i = 0; i < n; ++i) v |= std::uint64_t{ReadRC(c)} << (8 * i);
  return v;
}

TFPoint TdwgBitStream::Read2BD(TdwgCursor& c) const {
  const double x = ReadBD(c);
  return {x, ReadBD(c), 0.0};
}

TFPoint TdwgBitStream::Read3BD(TdwgCursor& c) const {
  const double x = ReadBD(c);
  const double y = ReadBD(c);
  return {x, y, ReadBD(c)};
}

// From acR2000 on, a leading 1 bit stands for 0.0; older versions have no such bit, so the
// stream's version must be right before this is called.
double TdwgBitStream::ReadBT(TdwgCursor& c) const {
  if (version_ >= acR2000 && ReadB(c) == 1) return 0.0;
  return ReadBD(c);
}

TFPoint TdwgBitStream::ReadBE(TdwgCursor& c) const {
  if (version_ >= acR2000 && ReadB(c) == 1) return {0, 0, 1};
  return Read3BD(c);
}

// Prefix 1 shifts the byte into the range 0x1F0 to 0x2EF; the 16-bit form is read as unsigned.
std::int32_t TdwgBitStream::ReadOT(TdwgCursor& c) const {
  switch (ReadBB(c)) {
    case 0:
      return ReadRC(c);
    case 1:
      return ReadRC(c) + 0x1F0;
    default:
      return static_cast<std::uint16_t>(ReadRS(c));
  }
}

// Each byte carries seven bits, lowest group first, and a set high bit means another follows: 0x85
// 0x01 gives 5 + (1 << 7) = 133.
std::uint64_t TdwgBitStream::ReadMC(TdwgCursor& c) const {
  std::uint64_t v = 0;
  unsigned shift = 0;
  for (;;) {
    const std::uint8_t b = ReadRC(c);
    // Shifting by 64 or more is undefined, so surplus groups are consumed but ignored.
    if (shift < 64) v |= std::uint64_t{b & 0x7Fu} << shift;
    shift += 7;
    if ((b & 0x80) == 0) return v;
  }
}

// Like ReadMC, but the last byte gives only six value bits and its 0x40 bit is the sign: 0x85 0x41
// gives -133.
std::int32_t TdwgBitStream::ReadMCSigned(TdwgCursor& c) const {
  std::uint32_t v = 0;
  unsigned shift = 0;
  for (;;) {
    const std::uint8_t b = ReadRC(c);
    if ((b & 0x80) != 0) {
      if (shift < 32) v |= std::uint32_t{b & 0x7Fu} << shift;
      shift += 7;
      continue;
    }
    if (shift < 32) v |= std::uint32_t{b & 0x3Fu} << shift;
    const auto value = static_cast<std::int32_t>(v);
    // Negated as unsigned, where wraparound is defined, to avoid signed overflow.
    return (b & 0x40) != 0 ? static_cast<std::int32_t>(0u - v) : value;
  }
}

// The same scheme in 16-bit words of 15 value bits: 0x8001 0x0002 gives 1 + (2 << 15) = 65537.
// Words after the third are consumed but cannot affect the 32-bit result.
std::int32_t TdwgBitStream::ReadMS(TdwgCursor& c) const {
  std::uint32_t v = 0;
  int words = 0;
  for (;;) {
    const auto w = static_cast<std::uint16_t>(ReadRS(c));
    if (words < 3) v |= std::uint32_t{w & 0x7FFFu} << (15 * words);
    ++words;
    if ((w & 0x8000) == 0) return static_cast<std::int32_t>(v);
  }
}

TdwgHandleRef TdwgBitStream::ReadHandle(TdwgCursor& c, std::uint64_t reference) const {
  const std::uint8_t first = ReadRC(c);
  const int code = first >> 4;
  const int n = first & 0x0F;
  std::uint64_t value = 0;
  // Handle bytes come most significant first, unlike the other integers here. They are consumed
  // for all codes, even 6 and 8, which ignore the value.
  for (int i = 0; i < n; ++i) value = (value << 8) | ReadRC(c);
  std::uint64_t handle;
  switch (code) {
    case 6:
      handle = reference + 1;
      break;
    case 8:
      handle = reference - 1;
      break;
    // Codes 0xA and 0xC are offsets from reference: bytes 0xA1 0x05 with reference 0x20 resolve to
    // 0x25.
    case 0xA:
      handle = reference + value;
      break;
    case 0xC:
      handle = reference - value;
      break;
    default:
      handle = value;
      break;
  }
  return {code, handle};
}

std::string TdwgBitStream::ReadTV(TdwgCursor& c) const {
  const auto n = static_cast<std::uint16_t>(ReadBS(c));
  std::string s;
  if (n == 0) return s;
  // Checked before resizing, so a length beyond the buffer raises without allocating the text.
  Require(c, std::uint64_t{n} * 8);
  s.resize(n);
  ReadBytes(c, s.data(), n);
  if (!s.empty() && s.back() == '\0') s.pop_back();
  // Text stops at an embedded terminator as it does in the drawing program.
  if (const auto z = s.find('\0'); z != std::string::npos) s.resize(z);
  return s;
}

std::string TdwgBitStream::ReadTVWithCodePage(TdwgCursor& c) const {
  const auto n = static_cast<std::uint16_t>(ReadRS(c));
  // The code-page byte is dropped, but it is present even for an empty text and so must be read
  // before the length test.
  ReadRC(c);
  std::string s;
  if (n == 0) return s;
  Require(c, std::uint64_t{n} * 8);
  s.resize(n);
  ReadBytes(c, s.data(), n);
  if (!s.empty() && s.back() == '\0') s.pop_back();
  return s;
}

std::u16string TdwgBitStream::ReadTU(TdwgCursor& c) const {
  const auto n = static_cast<std::uint16_t>(ReadBS(c));
  std::u16string s;
  if (n == 0) return s;
  Require(c, std::uint64_t{n} * 16);
  s.resize(n);
  // Goes through ReadRS because the characters need not start on a byte boundary.
  for (std::uint16_t i = 0; i < n; ++i) s[i] = static_cast<char16_t>(ReadRS(c));
  while (!s.empty() && s.back() == 0) s.pop_back();
  return s;
}

std::u16string TdwgBitStream::ReadTUChecked(TdwgCursor& c, TdwgCursor end) const {
  if (c >= end || end - c <= 8) return {};
  // The length is tried on a copy, so c has not moved when the checks answer with an empty text.
  TdwgCursor probe = c;
  const auto n = static_cast<std::uint16_t>(ReadBS(probe));
  if (n != 0 && (probe >= end || end - probe <= 8)) return {};
  return ReadTU(c);
}

TsgColorCAD TdwgBitStream::ReadENC(TdwgCursor& c, std::int32_t& flags) const {
  flags = ReadBS(c);
  TsgColorCAD color = TsgColorCAD::FromIndex(flags & 0xFFF);
  // flags may be negative after sign extension, yet the mask tests still see the stored 16 bits.
  if ((flags & 0x8000) != 0 && (flags & 0x4000) == 0) {
    color = DwgTrueColor(static_cast<std::uint32_t>(ReadBL(c)));
  }
  // The transparency value is not returned, but it has to be consumed to keep the next field
  // aligned.
  if ((flags & 0x2000) != 0) ReadBL(c);
  return color;
}

// Adds up known widths and skips them together. A prefix can be read only with the cursor on it,
// so prefixed kinds flush first and then leave their payload width for the next flush: dfB, dfRS,
// dfBS skips 17 bits, then reads the prefix.
void TdwgBitStream::SkipFields(TdwgCursor& c, std::initializer_list<TdwgField> fields) const {
  std::uint64_t fixed = 0;
  auto flush = [&] {
    Require(c, fixed);
    c += fixed;
    fixed = 0;
  };
  for (TdwgField f : fields) {
    switch (f) {
      case dfB:
        fixed += 1;
        break;
      case dfBB:
        fixed += 2;
        break;
      case df2RD:
        fixed += 128;
        break;
      case df3RD:
        fixed += 192;
        break;
      case dfRS:
        fixed += 16;
        break;
      case dfRC:
        fixed += 8;
        break;
      case dfRL:
        fixed += 32;
        break;
      case dfBS: {
        flush();
        const int p = ReadBB(c);
        fixed += p == 0 ? 16 : p == 1 ? 8 : 0;
        break;
      }
      case dfBL: {
        flush();
        const int p = ReadBB(c);
        fixed += p == 0 ? 32 : p == 1 ? 8 : 0;
        break;
      }
      case dfBD: {
        flush();
        fixed += ReadBB(c) == 0 ? 64 : 0;
        break;
      }
      case df2BD:
      case df3BD: {
        flush();
        // Every coordinate has its own prefix, so these are decoded and thrown away.
        for (int i = 0; i < (f == df2BD ? 2 : 3); ++i) ReadBD(c);
        break;
      }
      case dfCMC: {
        flush();
        ReadBS(c);
        ReadBL(c);
        ReadRC(c);
        break;
      }
      case dfBLL: {
        flush();
        fixed += std::uint64_t(Read3B(c)) * 8;
        break;
      }
    }
  }
  // Steps over what is still pending, such as the payload of a final prefixed field.
  flush();
}

// Works backwards from the end of the data: the last bit says whether strings exist, the 16 bits
// before it give their size in bits, and the strings end where that size field starts. With start
// 0, bitSize 1000 and size 200, the field is at 983 and the strings begin at 783.
bool TdwgBitStream::LocateStringStream(TdwgCursor start, std::uint64_t bitSize,
                                       TdwgCursor& strStart) const {
  if (bitSize == 0) return false;
  const TdwgCursor e = start + bitSize - 1;
  TdwgCursor c = e;
  if (ReadB(c) == 0) return false;
  // Cursors are unsigned, so the room is tested before subtracting; otherwise pos would wrap to a
  // huge value.
  if (e < 16 + start) RaisePastEnd();
  TdwgCursor pos = e - 16;
  c = pos;
  std::uint64_t z = static_cast<std::uint16_t>(ReadRS(c));
  // A set high bit means 16 more bits, stored just before this word, supply the size from bit 15
  // up.
  if ((z & 0x8000) != 0) {
    if (pos < 16 + start) RaisePastEnd();
    pos -= 16;
    c = pos;
    const std::uint64_t h = static_cast<std::uint16_t>(ReadRS(c));
    z = (z & 0x7FFF) | (h << 15);
  }
  // A size reaching back past the object's first bit raises instead of giving a start outside the
  // object.
  if (z > pos - start) RaisePastEnd();
  strStart = pos - z;
  return true;
}

}  // namespace plotwright
