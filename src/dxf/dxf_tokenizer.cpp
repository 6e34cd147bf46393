#include "dxf/dxf_tokenizer.h"

#include <sys/mman.h>

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "dxf/dxf_error.h"
#include "kernel/file_bytes.h"

namespace plotwright {

namespace {

constexpr int kFirstKindCode = -5;
constexpr int kLastKindCode = 1071;

constexpr std::array<TdxfValueKind, kLastKindCode - kFirstKindCode + 1> MakeKindTable() {
  std::array<TdxfValueKind, kLastKindCode - kFirstKindCode + 1> table{};
  auto set = [&table](int from, int to, TdxfValueKind kind) {
    for (int code = from; code <= to; ++code) table[code - kFirstKindCode] = kind;
  };
  using K = TdxfValueKind;
  set(0, 4, K::String);
  set(6, 9, K::String);
  set(100, 100, K::String);
  set(102, 102, K::String);
  set(300, 309, K::String);
  set(410, 419, K::String);
  set(430, 439, K::String);
  set(470, 479, K::String);
  set(999, 1004, K::String);
  set(1006, 1009, K::String);
  set(5, 5, K::Handle);
  set(105, 105, K::Handle);
  set(320, 369, K::Handle);
  set(390, 399, K::Handle);
  set(1005, 1005, K::Handle);
  set(10, 59, K::Float);
  set(110, 149, K::Float);
  set(210, 239, K::Float);
  set(460, 469, K::Float);
  set(1010, 1059, K::Float);
  set(60, 79, K::Integer);
  set(90, 99, K::Integer);
  set(170, 179, K::Integer);
  set(270, 290, K::Integer);
  set(370, 389, K::Integer);
  set(400, 409, K::Integer);
  set(420, 429, K::Integer);
  set(440, 459, K::Integer);
  set(1060, 1071, K::Integer);
  return table;
}

constexpr auto kKindTable = MakeKindTable();

// How binary DXF stores the value of a group code.
enum class BinKind : uint8_t { Illegal, String, Double, Int16, Int32, Int64, Byte, Chunk };

constexpr int kLastBinCode = 1071;

constexpr std::array<BinKind, kLastBinCode + 1> MakeBinTable() {
  std::array<BinKind, kLastBinCode + 1> table{};
  auto set = [&table](int from, int to, BinKind kind) {
    for (int code = from; code <= to; ++code) table[code] = kind;
  };
  using B = BinKind;
  set(0, 9, B::String);
  set(100, 109, B::String);
  set(300, 309, B::String);
  set(320, 369, B::String);
  set(390, 390, B::String);
  set(470, 470, B::String);
  set(1000, 1003, B::String);
  set(1005, 1009, B::String);
  set(10, 59, B::Double);
  set(110, 149, B::Double);
  set(210, 249, B::Double);
  set(460, 469, B::Double);
  set(1010, 1059, B::Double);
  set(60, 79, B::Int16);
  set(170, 179, B::Int16);
  set(270, 289, B::Int16);
  set(370, 389, B::Int16);
  set(1060, 1070, B::Int16);
  set(90, 99, B::Int32);
  set(420, 429, B::Int32);
  set(440, 459, B::Int32);
  set(1071, 1071, B::Int32);
  set(255, 257, B::Byte);
  set(290, 299, B::Byte);
  set(512, 512, B::Byte);
  set(310, 319, B::Chunk);
  set(1004, 1004, B::Chunk);
  // Written by every release from 2004 on; refusing them would refuse the file.
  set(160, 169, B::Int64);
  set(391, 399, B::String);
  set(400, 409, B::Int16);
  set(410, 419, B::String);
  set(430, 439, B::String);
  set(471, 479, B::String);
  set(999, 999, B::String);
  return table;
}

constexpr auto kBinTable = MakeBinTable();

constexpr std::array<int8_t, 256> MakeHexTable() {
  std::array<int8_t, 256> table{};
  for (auto& v : table) v = -1;
  for (int c = '0'; c <= '9'; ++c) table[c] = static_cast<int8_t>(c - '0');
  for (int c = 'A'; c <= 'F'; ++c) table[c] = static_cast<int8_t>(c - 'A' + 10);
  for (int c = 'a'; c <= 'f'; ++c) table[c] = static_cast<int8_t>(c - 'a' + 10);
  return table;
}

constexpr auto kHexDigit = MakeHexTable();

constexpr std::string_view kSeqend = "SEQEND";

inline bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }
inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }

inline const char* SkipToLineEnd(const char* p) {
  while (!IsLineEnd(*p)) ++p;
  return p;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
  return s;
}

// mantissa * 10^exponent, correctly rounded; 0 when it leaves the double range.
constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                             1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

double ScaleDecimal(uint64_t mantissa, int64_t exponent) {
  if (mantissa == 0) return 0.0;
  if (mantissa < (uint64_t{1} << 53) && exponent >= -22 && exponent <= 22) {
    // Both factors are exact, so one rounding gives the nearest double.
    auto m = static_cast<double>(mantissa);
    return exponent >= 0 ? m * kPow10[exponent] : m / kPow10[-exponent];
  }
  if (exponent > 100000) exponent = 100000;
  if (exponent < -100000) exponent = -100000;
  char text[48];
  auto [p, ec1] = std::to_chars(text, text + 24, mantissa);
  if (ec1 != std::errc()) return 0.0;
  *p++ = 'e';
  auto [q, ec2] = std::to_chars(p, text + sizeof(text), exponent);
  if (ec2 != std::errc()) return 0.0;
  double value = 0.0;
  auto [end, ec] = std::from_chars(text, q, value);
  if (ec != std::errc() || !std::isfinite(value)) return 0.0;
  return value;
}

// The end of a number: a line end, or blanks up to anything. Returns false when
// something else follows the number.
inline bool FinishNumber(const char*& p) {
  if (IsLineEnd(*p)) return true;
  if (*p != ' ') return false;
  while (*p == ' ') ++p;
  return true;
}

// The common form of a real: an optional sign, at most 19 digits with one
// point among them, then the line end. Every digit is kept, so the result is
// the one of the general reading in ParseDxfFloat. False (nothing set) for
// any other form.
inline bool ParseCommonFloat(const char* p, const char*& end, double& value) {
  const char* q = p;
  const bool negative = *q == '-';
  if (negative || *q == '+') ++q;
  const char* first = q;
  uint64_t mantissa = 0;
  for (unsigned d; (d = static_cast<unsigned char>(*q) - unsigned{'0'}) <= 9; ++q)
    mantissa = mantissa * 10 + d;
  const auto digits = q - first;
  ptrdiff_t fraction = 0;
  if (*q == '.') {
    const char* point = ++q;
    for (unsigned d; (d = static_cast<unsigned char>(*q) - unsigned{'0'}) <= 9; ++q)
      mantissa = mantissa * 10 + d;
    fraction = q - point;
  }
  if (!IsLineEnd(*q) || digits + fraction == 0 || digits + fraction > 19) return false;
  // Both factors exact below 2^53 and 10^22: one rounding, as in ScaleDecimal.
  const double number = mantissa < (uint64_t{1} << 53)
                            ? static_cast<double>(mantissa) / kPow10[fraction]
                            : ScaleDecimal(mantissa, -fraction);
  value = negative ? -number : number;
  end = q;
  return true;
}

// Skips line ends and empty lines; `lineCount` gets the lines passed beyond
// the first.
const char* SkipLineEnds(const char* p, int& lineCount) {
  int lines = 0;
  for (;; ++p) {
    if (*p == '\n') {
      ++lines;
    } else if (*p == '\r') {
      if (p[1] != '\n') ++lines;
    } else {
      break;
    }
  }
  // The caller counts one line.
  lineCount += lines > 0 ? lines - 1 : 0;
  return p;
}

}  // namespace

TdxfValueKind DxfValueKind(int code) {
  if (code < kFirstKindCode || code > kLastKindCode) return TdxfValueKind::Other;
  return kKindTable[code - kFirstKindCode];
}

bool ParseDxfInt(const char* p, const char*& end, int32_t& value) {
  bool negative = false;
  if (*p == '-') {
    negative = true;
    ++p;
  } else if (*p == '+') {
    ++p;
  }
  // Unsigned arithmetic: an over-long number wraps instead of overflowing.
  uint32_t number = 0;
  while (IsDigit(*p)) {
    number = number * 10u + static_cast<uint32_t>(*p - '0');
    ++p;
  }
  if (!FinishNumber(p)) {
    value = 0;
    end = SkipToLineEnd(p);
    return false;
  }
  if (negative) number = 0u - number;
  value = static_cast<int32_t>(number);
  end = p;
  return true;
}

bool ParseDxfFloat(const char* p, const char*& end, double& value) {
  if (ParseCommonFloat(p, end, value)) return true;
  bool negative = false;
  if (*p == '-') {
    negative = true;
    ++p;
  } else if (*p == '+') {
    ++p;
  }
  // Up to 19 significant digits are kept exactly; later integer digits only
  // scale the number, later fraction digits are below its precision.
  uint64_t mantissa = 0;
  int significant = 0;
  int64_t exponent = 0;
  auto addDigit = [&](char c, bool fraction) {
    if (significant < 19) {
      mantissa = mantissa * 10 + static_cast<uint64_t>(c - '0');
      if (mantissa != 0) ++significant;
      if (fraction) --exponent;
    } else if (!fraction && exponent < 1000000) {
      ++exponent;
    }
  };
  while (IsDigit(*p)) addDigit(*p++, false);
  if (*p == '.' || *p == ',') {
    ++p;
    while (!IsDigit(*p) && *p != 'E' && *p != 'e' && !IsLineEnd(*p)) ++p;
    while (IsDigit(*p)) addDigit(*p++, true);
  }
  if (*p == 'E' || *p == 'e') {
    ++p;
    bool negativeExponent = false;
    if (*p == '-') {
      negativeExponent = true;
      ++p;
    } else if (*p == '+') {
      ++p;
    }
    int64_t e = 0;
    while (IsDigit(*p)) {
      if (e < 1000000) e = e * 10 + (*p - '0');
      ++p;
    }
    exponent += negativeExponent ? -e : e;
  }
  if (!FinishNumber(p)) {
    value = 0.0;
    end = SkipToLineEnd(p);
    return false;
  }
  double number = ScaleDecimal(mantissa, exponent);
  value = negative ? -number : number;
  end = p;
  return true;
}

bool ParseDxfHandle(const char* p, const char*& end, uint64_t& value) {
  uint64_t number = 0;
  for (;; ++p) {
    char c = *p;
    if (IsLineEnd(c)) break;
    if (c == ' ') continue;
    int digit = kHexDigit[static_cast<unsigned char>(c)];
    if (digit < 0) {
      value = 0;
      end = SkipToLineEnd(p);
      return false;
    }
    number = (number << 4) | static_cast<uint64_t>(digit);
  }
  value = number;
  end = p;
  return true;
}

int32_t DxfTextToInt(std::string_view text) {
  text = Trim(text);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty() || text.front() == '+') return 0;
  int32_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return 0;
  return value;
}

double DxfTextToFloat(std::string_view text) {
  text = Trim(text);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  // from_chars also knows "inf" and "nan": only decimal numbers are taken.
  size_t first = (!text.empty() && text.front() == '-') ? 1 : 0;
  if (first >= text.size() || !(IsDigit(text[first]) || text[first] == '.')) return 0.0;
  double value = 0.0;
  // The longest valid prefix is converted, so "12.5mm" reads as 12.5.
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || !std::isfinite(value)) return 0.0;
  return value;
}

uint64_t DxfTextToHandle(std::string_view text) {
  text = Trim(text);
  if (text.empty() || text.size() > 16) return 0;
  uint64_t value = 0;
  for (char c : text) {
    int digit = kHexDigit[static_cast<unsigned char>(c)];
    if (digit < 0) return 0;
    value = (value << 4) | static_cast<uint64_t>(digit);
  }
  return value;
}

TdxfFormat DetectDxfFormat(std::string_view bytes) {
  TdxfFormat format;
  if (bytes.substr(0, kBinaryDxfSentinel.size()) != kBinaryDxfSentinel) return format;
  format.binary = true;
  format.dataOffset = kBinaryDxfSentinel.size();
  // Every file opens with (0, "SECTION"): one-byte codes put 'S' in the second
  // byte, two-byte codes a zero.
  format.codeWidth = 2;
  if (bytes.size() >= format.dataOffset + 2) {
    auto lo = static_cast<unsigned char>(bytes[format.dataOffset]);
    auto hi = static_cast<unsigned char>(bytes[format.dataOffset + 1]);
    if ((lo | (hi << 8)) != 0) format.codeWidth = 1;
  }
  return format;
}

// ---------------------------------------------------------------------------
// TdxfReader

namespace {

// Read pages are given back in steps of this size, and the last this many
// bytes behind the cursor are kept.
constexpr size_t kReleaseStep = size_t{4} << 20;
constexpr size_t kKeepBehind = size_t{1} << 20;

}  // namespace

TdxfReader::TdxfReader(std::vector<char> file, size_t dataOffset) : buffer_(std::move(file)) {
  size_t size = buffer_.size();
  if (dataOffset > size) dataOffset = size;
  // Every line, even the last, ends in a line terminator, and every scan stops
  // at the final zero byte.
  buffer_.reserve(size + kDxfBufferPadding);
  buffer_.push_back('\r');
  buffer_.push_back('\n');
  buffer_.push_back('\0');
  buffer_.push_back('\0');
  dataStart_ = buffer_.data() + dataOffset;
  dataEnd_ = buffer_.data() + size;
  cursor_ = dataStart_;
  valueStart_ = dataEnd_;
  valueLength_ = 0;
  nextRelease_ = kReleaseStep + kKeepBehind;
}

TdxfReader::~TdxfReader() = default;

// Groups are read once, front to back, and nothing read keeps a view into the
// bytes behind the current group: the pages already read are handed back as
// reading goes on, so a large file is not resident in full next to the
// drawing made from it. They read as zeros afterwards, and only whole pages
// inside the buffer are given back.
void TdxfReader::ReleaseReadPagesNow() {
  const size_t at = static_cast<size_t>(cursor_ - buffer_.data());
  nextRelease_ = at + kReleaseStep;
  if (at < released_ + kKeepBehind) return;
  const char* from = buffer_.data() + released_;
  released_ = static_cast<size_t>(AdviseWholePages(from, cursor_ - kKeepBehind, MADV_DONTNEED) -
                                  buffer_.data());
}

void TdxfReader::SetEndOfData() {
  cursor_ = dataEnd_;
  code_ = 0;
  intValue_ = 0;
  floatValue_ = 0.0;
  handleValue_ = 0;
  kind_ = TdxfValueKind::String;
  valueStart_ = kSeqend.data();
  valueLength_ = kSeqend.size();
}

void TdxfReader::Next() {
  ReleaseReadPages();
  if (StopRequested()) cursor_ = dataEnd_;
  if (cursor_ >= dataEnd_) {
    SetEndOfData();
    return;
  }
  const char* p = cursor_;
  while (*p == ' ') ++p;
  int32_t code = 0;
  // Codes are short unsigned numbers alone on their line.
  const char* q = p;
  while (IsDigit(*q) && q - p < 4) code = code * 10 + (*q++ - '0');
  if (q != p && IsLineEnd(*q)) {
    p = q;
  } else {
    code = 0;
    ParseDxfInt(p, p, code);
    // A group is always two lines: whatever follows the code on its line is
    // not taken for the value.
    p = SkipToLineEnd(p);
  }
  if (*p == '\r') ++p;
  if (*p == '\n') ++p;
  ++lineCount_;
  code_ = code;
  kind_ = DxfValueKind(code);
  if (p >= dataEnd_) {
    SetEndOfData();
    return;
  }

  valueStart_ = p;
  while (*p == ' ') ++p;
  const char* end = p;
  switch (kind_) {
    case TdxfValueKind::Integer:
      ParseDxfInt(p, end, intValue_);
      break;
    case TdxfValueKind::Float:
      if (!ParseCommonFloat(p, end, floatValue_)) ParseDxfFloat(p, end, floatValue_);
      break;
    case TdxfValueKind::Handle:
      ParseDxfHandle(p, end, handleValue_);
      break;
    default:
      break;
  }
  // The value is the whole line; leftovers after a number are dropped so that
  // they can never be taken for the next group code.
  p = SkipToLineEnd(end);
  valueLength_ = static_cast<size_t>(p - valueStart_);

  // Line ends, and empty lines between groups; mostly a single CR LF or LF.
  if (p[0] == '\r' && p[1] == '\n' && !IsLineEnd(p[2])) {
    p += 2;
  } else if (p[0] == '\n' && !IsLineEnd(p[1])) {
    p += 1;
  } else {
    p = SkipLineEnds(p, lineCount_);
  }
  ++lineCount_;
  cursor_ = p < dataEnd_ ? p : dataEnd_;
  if (StopRequested()) cursor_ = dataEnd_;
}

std::string_view TdxfReader::StringValue() const {
  return std::string_view(valueStart_, valueLength_);
}

int32_t TdxfReader::IntValue() const {
  if (kind_ == TdxfValueKind::Integer) return intValue_;
  return DxfTextToInt(StringValue());
}

double TdxfReader::FloatValue() const {
  if (kind_ == TdxfValueKind::Float) return floatValue_;
  return DxfTextToFloat(StringValue());
}

uint64_t TdxfReader::HandleValue() const {
  if (kind_ == TdxfValueKind::Handle) return handleValue_;
  return DxfTextToHandle(StringValue());
}

bool TdxfReader::IsEOF() const {
  if (cursor_ >= dataEnd_) return true;
  return valueLength_ == 3 && std::memcmp(valueStart_, "EOF", 3) == 0;
}

std::string TdxfReader::LastComment() const {
  return comments_.empty() ? std::string() : comments_.back();
}

void TdxfReader::AddComment(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  comments_.push_back(std::move(upper));
}

// ---------------------------------------------------------------------------
// TdxfBinReader

TdxfBinReader::TdxfBinReader(std::vector<char> file, size_t dataOffset, int codeWidth)
    : TdxfReader(std::move(file), dataOffset), codeWidth_(codeWidth == 1 ? 1 : 2) {}

void TdxfBinReader::Next() {
  intValue_ = 0;
  floatValue_ = 0.0;
  handleValue_ = 0;
  valueLength_ = 0;
  ReleaseReadPages();
  if (StopRequested()) cursor_ = dataEnd_;
  auto left = [this] { return static_cast<size_t>(dataEnd_ - cursor_); };
  // A group cut off by the end of the file ends the data like a missing EOF.
  if (left() < static_cast<size_t>(codeWidth_)) {
    SetEndOfData();
    return;
  }
  auto byte = [](const char* p) { return static_cast<unsigned>(static_cast<unsigned char>(*p)); };
  int code = static_cast<int>(byte(cursor_));
  if (codeWidth_ == 2) {
    code |= static_cast<int>(byte(cursor_ + 1) << 8);
    cursor_ += 2;
  } else if (code == 255) {
    // One-byte files write the codes above 254 (extended data) as 255 and a
    // two-byte code.
    if (left() < 3) {
      SetEndOfData();
      return;
    }
    code = static_cast<int>(byte(cursor_ + 1) | (byte(cursor_ + 2) << 8));
    cursor_ += 3;
  } else {
    cursor_ += 1;
  }
  code_ = code;
  kind_ = DxfValueKind(code);
  valueStart_ = cursor_;

  BinKind binKind = code <= kLastBinCode ? kBinTable[code] : BinKind::Illegal;
  switch (binKind) {
    case BinKind::String: {
      const void* zero = std::memchr(cursor_, 0, left());
      const char* stop = zero != nullptr ? static_cast<const char*>(zero) : dataEnd_;
      valueLength_ = static_cast<size_t>(stop - cursor_);
      cursor_ = zero != nullptr ? stop + 1 : dataEnd_;
      kind_ = TdxfValueKind::String;
      return;
    }
    case BinKind::Double: {
      if (left() < 8) break;
      double value;
      std::memcpy(&value, cursor_, 8);
      cursor_ += 8;
      // Infinities and NaNs would poison every computation downstream.
      floatValue_ = std::isfinite(value) ? value : 0.0;
      kind_ = TdxfValueKind::Float;
      return;
    }
    case BinKind::Int16: {
      if (left() < 2) break;
      auto value = static_cast<int16_t>(byte(cursor_) | (byte(cursor_ + 1) << 8));
      cursor_ += 2;
      intValue_ = value;
      floatValue_ = value;
      kind_ = TdxfValueKind::Integer;
      return;
    }
    case BinKind::Int32: {
      if (left() < 4) break;
      uint32_t raw = byte(cursor_) | (byte(cursor_ + 1) << 8) | (byte(cursor_ + 2) << 16) |
                     (byte(cursor_ + 3) << 24);
      cursor_ += 4;
      intValue_ = static_cast<int32_t>(raw);
      floatValue_ = intValue_;
      kind_ = TdxfValueKind::Integer;
      return;
    }
    case BinKind::Int64: {
      if (left() < 8) break;
      int64_t value;
      std::memcpy(&value, cursor_, 8);
      cursor_ += 8;
      // Such values are counts and sizes; the 32-bit view saturates.
      intValue_ = value > INT32_MAX   ? INT32_MAX
                  : value < INT32_MIN ? INT32_MIN
                                      : static_cast<int32_t>(value);
      floatValue_ = static_cast<double>(value);
      kind_ = TdxfValueKind::Integer;
      return;
    }
    case BinKind::Byte: {
      if (left() < 1) break;
      intValue_ = static_cast<int32_t>(byte(cursor_));
      floatValue_ = intValue_;
      cursor_ += 1;
      kind_ = TdxfValueKind::Integer;
      return;
    }
    case BinKind::Chunk: {
      if (left() < 1) break;
      size_t length = byte(cursor_);
      if (left() < 1 + length) break;
      static constexpr char kHex[] = "0123456789ABCDEF";
      chunkText_.resize(length * 2);
      for (size_t i = 0; i < length; ++i) {
        unsigned b = byte(cursor_ + 1 + i);
        chunkText_[2 * i] = kHex[b >> 4];
        chunkText_[2 * i + 1] = kHex[b & 15];
      }
      cursor_ += 1 + length;
      valueStart_ = chunkText_.data();
      valueLength_ = chunkText_.size();
      kind_ = TdxfValueKind::String;
      return;
    }
    case BinKind::Illegal: {
      char message[64];
      std::snprintf(message, sizeof(message), "Illegal group code %d at %.8x", code,
                    static_cast<unsigned>(cursor_ - dataStart_ + 20));
      throw EdxfError(message);
    }
  }
  // The value runs past the end of the file.
  SetEndOfData();
}

std::string_view TdxfBinReader::StringValue() const {
  if (kind_ == TdxfValueKind::Integer || kind_ == TdxfValueKind::Float) {
    char text[40];
    auto result = kind_ == TdxfValueKind::Integer
                      ? std::to_chars(text, text + sizeof(text), intValue_)
                      : std::to_chars(text, text + sizeof(text), floatValue_);
    numberText_.assign(text, result.ptr);
    return numberText_;
  }
  return TdxfReader::StringValue();
}

int32_t TdxfBinReader::IntValue() const { return intValue_; }

double TdxfBinReader::FloatValue() const { return floatValue_; }

uint64_t TdxfBinReader::HandleValue() const { return DxfTextToHandle(TdxfReader::StringValue()); }

std::unique_ptr<TdxfReader> CreateDxfReader(std::vector<char> file) {
  TdxfFormat format = DetectDxfFormat(std::string_view(file.data(), file.size()));
  if (format.binary) {
    return std::make_unique<TdxfBinReader>(std::move(file), format.dataOffset, format.codeWidth);
  }
  return std::make_unique<TdxfReader>(std::move(file), 0);
}

}  // namespace plotwright
