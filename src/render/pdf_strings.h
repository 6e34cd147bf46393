// Building blocks of the PDF writer: the line lists the file is assembled in,
// number formatting, the nibble writer for image rows, and the encoding of
// information strings.
#pragma once

#include <cfloat>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace plotwright {

// Fixed point with exactly two decimals, "." as separator, a minus sign for
// negatives, no grouping; halves round away from zero. A value that rounds to
// zero is written without sign, and values that are not finite as 0.00 (a PDF
// reader rejects "nan"). Callers compute products in long double, so that a
// coordinate such as 23811 x 0.025 keeps its intended half (595.28) instead of
// falling just below it in double precision. Returns the characters appended.
std::size_t AppendFixed2(std::string& out, long double value);

// The same text written at out, which has room for kFixed2Room characters
// (all of which may be overwritten), for the values whose hundredths fit in
// 63 bits; returns its length, or 0 for a value that needs AppendFixed2
// (very large, or not finite). Inline: page content formats two of these a
// line, millions of times.
inline constexpr std::size_t kFixed2Room = 24;
inline std::size_t WriteFixed2(char* out, long double value);
std::string FormatFixed2(long double value);
void AppendInt(std::string& out, long long value);

// Where the compressed data of a file being written is held: in memory up to
// a threshold (1 MB by default, the whole file of most drawings), past it in
// an unnamed temporary file, written as the data arrives. The data of a large drawing grows with
// it and is only needed when the file is written at the end. One store serves
// the line lists of a file and their compression threads (Keep is safe to call
// from several threads); the file goes when the store is reset or destroyed.
class TpdfSpill {
 public:
  static constexpr std::size_t kDefaultThreshold = std::size_t{1} << 20;

  // A block of data: its bytes, or its place in the file.
  struct Block {
    std::string bytes;
    std::uint64_t offset = 0;
    std::size_t size = 0;
    bool spilled = false;
  };

  // folder empty: the system's temporary folder.
  explicit TpdfSpill(std::size_t threshold = kDefaultThreshold, std::filesystem::path folder = {});
  ~TpdfSpill();
  TpdfSpill(const TpdfSpill&) = delete;
  TpdfSpill& operator=(const TpdfSpill&) = delete;

  // Holds data; throws EsgExportError when the file cannot be made or written.
  Block Keep(std::string_view data);
  // Writes the bytes of a block held in the file to out; throws
  // EsgExportError when the file cannot be read.
  void CopyTo(std::ostream& out, std::uint64_t offset, std::size_t size) const;
  // Forgets every block and closes the file.
  void Reset();
  // Whether a file was made since the last reset.
  bool Spilled() const;

 private:
  // Reserves room in the file for size bytes, or returns false to keep them in memory.
  bool Reserve(std::size_t size, std::uint64_t& offset);
  void Write(std::string_view data, std::uint64_t offset) const;
  int OpenFile() const;

  std::size_t threshold_;
  std::filesystem::path folder_;
  mutable std::mutex mutex_;
  std::size_t in_memory_ = 0;
  std::uint64_t file_size_ = 0;
  int fd_ = -1;
};

// A list of output lines with an attached byte buffer. Between BeginStream and
// EndStream, added lines go to the buffer (each followed by CR LF); EndStream
// compresses the buffer into one line (zlib format) and fills in the stream's
// length. The buffer is moved into one growing block as it fills, which grows
// in place, so the uncompressed stream is held once and compressed at the end
// in one pass (ZlibCompress).
class TpdfStrings {
 public:
  TpdfStrings();
  ~TpdfStrings();
  TpdfStrings(const TpdfStrings&) = delete;
  TpdfStrings& operator=(const TpdfStrings&) = delete;

  void Clear();
  void Add(std::string_view line);
  // Lines built in place: Line() returns the buffer a line is appended to
  // (the stream buffer in stream mode, a scratch string otherwise); EndLine()
  // finishes it.
  std::string& Line() {
    if (marker_ != 0) return buffer_;
    scratch_.clear();
    return scratch_;
  }
  void EndLine() {
    if (marker_ != 0) {
      buffer_.append("\r\n", 2);
      Pump();
    } else {
      lines_.push_back({scratch_, false});
    }
  }
  // A line whose text already ends with CR LF.
  void AddEnded(std::string_view line) {
    if (marker_ != 0) {
      buffer_.append(line);
      Pump();
    } else {
      line.remove_suffix(line.ends_with("\r\n") ? 2 : 0);
      lines_.push_back({std::string(line), false});
    }
  }

  void BeginStream();
  // A stream that may be written as several stream objects whose data, in
  // order, concatenate to the whole (page content, which a page may list as an
  // array). A stream that stays below split_size is written as one stream,
  // exactly as BeginStream writes it. Past that size, it is cut at line ends
  // into pieces of at least a quarter of it (the last one may be shorter); a second thread
  // compresses pieces while the next ones are written (this thread takes a
  // piece itself when that one has two waiting), so both cores work and the
  // uncompressed content is never held whole.
  // reference_line is the line "KEY N 0 R" that refers to the stream object;
  // NumberPieces turns it into an array when the stream was split.
  void BeginSplitStream(std::size_t reference_line, std::size_t split_size);
  // Compresses the buffer (ZlibCompress); for a split stream, waits for the
  // pieces and adds every piece after the first as an object of its own, its
  // header line left empty for NumberPieces.
  void EndStream();
  bool InStream() const { return marker_ != 0; }
  // Gives the extra piece objects of split streams the numbers from next on
  // and makes their reference lines arrays ("KEY [N 0 R M 0 R ...]"); returns
  // the next free number.
  long long NumberPieces(long long next);
  // The stream buffer, for raw bytes (image rows); call Pump() at points where
  // the bytes written so far are final.
  std::string& Buffer() { return buffer_; }
  // Moves the buffer's bytes into the stream once it has grown large.
  void Pump() {
    if (buffer_.size() >= pump_at_) Collect();
  }

  // Where compressed stream data is held; by default a store of the list's own.
  void SetSpill(std::shared_ptr<TpdfSpill> spill);

  std::size_t Count() const { return lines_.size(); }
  // The text of a line; empty for stream data held in the spill file (Size
  // tells its size, WriteTo writes it).
  const std::string& operator[](std::size_t i) const { return lines_[i].text; }
  std::size_t Size(std::size_t i) const {
    return lines_[i].spilled ? lines_[i].spill_size : lines_[i].text.size();
  }
  // Stream data lines are binary: they are never taken for object headers.
  bool IsData(std::size_t i) const { return lines_[i].data; }
  void Insert(std::size_t index, std::string line);
  void Replace(std::size_t index, std::string line) { lines_[index].text = std::move(line); }

  // Every line followed by CR LF.
  void WriteTo(std::ostream& out) const;

 private:
  struct LineEntry {
    std::string text;
    bool data = false;
    bool spilled = false;  // data held in the spill file
    std::uint64_t spill_offset = 0;
    std::size_t spill_size = 0;
  };
  void AddData(TpdfSpill::Block block);
  static constexpr std::size_t kPumpSize = 1 << 20;
  static constexpr std::size_t kMaxSplitReserve = std::size_t{64} << 20;

 public:
  // Page content is split from this size on: at least as large as any page of
  // common drawings, whose files then stay as they were, and small enough to
  // bound the memory of huge pages (a few pieces are held at a time).
  static constexpr std::size_t kPieceSize = std::size_t{8} << 20;

 private:
  struct Collected;
  class PieceWorker;
  struct SplitStream {
    std::size_t reference = 0;         // "KEY N 0 R" line
    std::vector<std::size_t> headers;  // object header lines of the pieces after the first
  };
  void Collect();
  // At a line end of a split stream that reached pump_at_: notes a place to
  // cut, or cuts the buffer into pieces.
  void PumpSplit();
  // Hands the bytes of a finished piece to the compression thread (true: the
  // string was moved from), or compresses them here (false).
  bool SendPiece(std::string& piece);
  // Starts the compression thread for the first piece; whether there is one.
  bool StartWorker();
  void CompressHere(std::size_t index, std::string_view piece);
  // A string to build a piece in, with the room of one already compressed.
  std::string SpareBuffer();
  std::size_t PieceRoom() const { return piece_size_ + (piece_size_ >> 4) + 64; }
  void StopPieces();
  void EndSplitStream();

  std::vector<LineEntry> lines_;
  std::string buffer_;
  std::unique_ptr<Collected> collected_;
  std::string scratch_;
  std::size_t marker_ = 0;  // placeholder line of the open stream, 0 = none
  std::size_t pump_at_ = kPumpSize;
  // The open stream may be split; its reference line, the size from which
  // it is split, the size of its pieces and, before it is, the line ends
  // where the buffer will be cut.
  bool split_ = false;
  std::size_t split_reference_ = 0;
  std::size_t split_size_ = 0;
  std::size_t piece_size_ = 0;
  std::vector<std::size_t> cuts_;
  std::size_t pieces_sent_ = 0;
  std::unique_ptr<PieceWorker> worker_;
  // Pieces compressed here, by number (the others are the thread's).
  std::vector<TpdfSpill::Block> packed_pieces_;
  std::shared_ptr<TpdfSpill> spill_;
  std::vector<SplitStream> split_streams_;
};

// Writes bytes and half-bytes into a byte string: half-bytes fill the high
// nibble first.
class TFlate {
 public:
  explicit TFlate(std::string& target) : target_(&target) {}
  void Retarget(std::string& target) {
    target_ = &target;
    half_ = false;
  }
  void PutByte(std::uint8_t b);
  void PutNibble(std::uint8_t n);
  // Completes a pending half-byte with a zero nibble.
  void Flush();

 private:
  std::string* target_;
  bool half_ = false;
};

// A PDF information string from UTF-8 text. Text that code page 1252 can hold is
// written as a literal string of 1252 bytes with "\", "(" and ")" escaped;
// anything else as a hex string of UTF-16BE with a byte-order mark. Invalid
// UTF-8 bytes become U+FFFD.
std::string PdfInfoString(std::string_view utf8);

// The same for UTF-16 text (unpaired surrogates become U+FFFD).
std::string PdfTextString(std::u16string_view text);

// The code page 1252 byte of a code point, or -1.
int CodePointTo1252(char32_t cp);

// Fixed point with up to four decimals (trailing zeros dropped), "." as
// separator; values that are not finite as 0.
void AppendFixed4(std::string& out, double value);

// Streams from this size on are compressed by libdeflate at kLargeStreamLevel,
// smaller ones by zlib at level 9. On large content streams that level gives
// smaller output than zlib's level 9 in about two thirds of the time; on small
// ones (text outlines, short pages) libdeflate needs a level that is slower
// than zlib to be as small.
inline constexpr std::size_t kLargeStream = std::size_t{1} << 20;
inline constexpr int kLargeStreamLevel = 6;
// The pieces of split page content start without the history of the piece
// before them, which costs a few hundred bytes a piece; level 5 keeps such
// pages below what zlib level 9 gives (pages of lines and of arcs by 1% and
// 0.5%) in 55-60% of the time of level 6. Level 4 is larger than zlib 9.
inline constexpr int kPieceLevel = 5;

// data in the zlib format (header, raw deflate, Adler-32); large_level is the
// libdeflate level of a large stream.
std::string ZlibCompress(std::string_view data, int large_level = kLargeStreamLevel);

namespace fixed2_detail {

inline constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

#if (defined(__x86_64__) || defined(__i386__)) && LDBL_MANT_DIG == 64 && defined(__SIZEOF_INT128__)
__extension__ typedef unsigned __int128 Uint128;

// |value| in hundredths, halves rounded up, decided on the exact binary value
// with integer arithmetic: the x87 format holds |value| as a 64-bit mantissa
// times a power of two, and the mantissa times 100 fits in 128 bits. False
// when the result would not fit in 63 bits (or the value is not finite);
// negative tells the sign.
inline bool ExactHundredths(long double value, std::uint64_t& hundredths, bool& negative) {
  unsigned char bytes[sizeof(long double)];
  std::memcpy(bytes, &value, sizeof(value));
  std::uint64_t mantissa = 0;
  std::uint16_t sign_exponent = 0;
  std::memcpy(&mantissa, bytes, 8);
  std::memcpy(&sign_exponent, bytes + 8, 2);
  negative = (sign_exponent & 0x8000) != 0;
  const int exponent = sign_exponent & 0x7FFF;
  // |value| = mantissa * 2^(exponent - 16383 - 63); the product with 100 is
  // shifted right by `shift` bits, rounding half up.
  const int shift = 16383 + 63 - exponent;
  if (exponent == 0 || shift >= 72) {  // zero, subnormal, or below 1/200 (mantissa * 100 < 2^71)
    hundredths = 0;
    return true;
  }
  if (shift <= 0) return false;
  Uint128 product = static_cast<Uint128>(mantissa) * 100u;
  product += static_cast<Uint128>(1) << (shift - 1);
  product >>= shift;
  if ((product >> 63) != 0) return false;
  hundredths = static_cast<std::uint64_t>(product);
  return true;
}
#else
inline bool ExactHundredths(long double, std::uint64_t&, bool&) { return false; }
#endif

}  // namespace fixed2_detail

// Writes hundredths as AppendFixed2 does at out (room for kFixed2Room).
inline std::size_t WriteHundredths(char* out, std::uint64_t hundredths, bool negative) {
  using fixed2_detail::kDigitPairs;
  // Right-aligned at the end of the first kFixed2Room characters of text,
  // then copied whole: a fixed-size copy is a few moves.
  char text[2 * kFixed2Room];
  char* const end = text + kFixed2Room;
  char* p = end - 3;
  std::uint64_t whole = hundredths / 100;
  const auto cents = static_cast<std::size_t>(hundredths - whole * 100);
  p[0] = '.';
  std::memcpy(p + 1, kDigitPairs + 2 * cents, 2);
  while (whole >= 100) {
    const std::uint64_t rest = whole / 100;
    p -= 2;
    std::memcpy(p, kDigitPairs + 2 * (whole - rest * 100), 2);
    whole = rest;
  }
  if (whole >= 10) {
    p -= 2;
    std::memcpy(p, kDigitPairs + 2 * whole, 2);
  } else {
    *--p = static_cast<char>('0' + whole);
  }
  if (negative && hundredths != 0) *--p = '-';
  std::memcpy(out, p, kFixed2Room);
  return static_cast<std::size_t>(end - p);
}

inline std::size_t WriteFixed2(char* out, long double value) {
  std::uint64_t hundredths = 0;
  bool negative = false;
  if (!fixed2_detail::ExactHundredths(value, hundredths, negative)) return 0;
  return WriteHundredths(out, hundredths, negative);
}

// Device coordinates times a positive scale, written as
// WriteFixed2(n * static_cast<long double>(scale)) writes them, with integer
// arithmetic only: the product is rounded to the 64 bits of a long double as
// the processor rounds it (to nearest, ties to even), then to hundredths.
// Page content is mostly such numbers, and the long double path stalls on
// moving the value between the x87 registers and memory.
class TFixed2Scale {
 public:
  explicit TFixed2Scale(double scale) : scale_(scale) {
#if (defined(__x86_64__) || defined(__i386__)) && LDBL_MANT_DIG == 64 && defined(__SIZEOF_INT128__)
    if (!(scale > 0.0) || !(scale <= 1e300)) return;
    std::uint64_t bits = 0;
    std::memcpy(&bits, &scale, sizeof(bits));
    const int biased = static_cast<int>((bits >> 52) & 0x7FF);
    if (biased == 0) return;  // subnormal: left to the long double path
    mantissa_ = (bits & ((std::uint64_t{1} << 52) - 1)) | (std::uint64_t{1} << 52);
    exponent_ = biased - 1023 - 52;
    valid_ = true;
#endif
  }
  double Scale() const { return scale_; }

  // The text of n * scale at out (room for kFixed2Room characters); its
  // length, or 0 when it needs AppendFixed2.
  std::size_t Write(char* out, std::int64_t n) const {
#if (defined(__x86_64__) || defined(__i386__)) && LDBL_MANT_DIG == 64 && defined(__SIZEOF_INT128__)
    using fixed2_detail::Uint128;
    if (!valid_ || n < -(std::int64_t{1} << 62) || n > (std::int64_t{1} << 62)) return 0;
    const bool negative = n < 0;
    const std::uint64_t magnitude =
        negative ? std::uint64_t{0} - static_cast<std::uint64_t>(n) : static_cast<std::uint64_t>(n);
    Uint128 product = static_cast<Uint128>(magnitude) * mantissa_;  // below 2^116: exact
    int exponent = exponent_;
    const auto high = static_cast<std::uint64_t>(product >> 64);
    if (high != 0) {
      // More than 64 significant bits: rounded to 64, ties to even.
      const int drop = 64 - __builtin_clzll(high);
      const Uint128 rest = product & ((static_cast<Uint128>(1) << drop) - 1);
      const Uint128 half = static_cast<Uint128>(1) << (drop - 1);
      product >>= drop;
      if (rest > half || (rest == half && (product & 1) != 0)) ++product;
      exponent += drop;
    }
    // |value| = product * 2^exponent, product at most 2^64.
    Uint128 hundredths = product * 100u;
    if (exponent >= 0) {
      if (exponent > 0 && (exponent >= 64 || (hundredths >> (127 - exponent)) != 0)) return 0;
      hundredths <<= exponent;
    } else {
      const int shift = -exponent;
      if (shift >= 72) {
        hundredths = 0;  // below 1/200: product * 100 < 2^71
      } else {
        hundredths += static_cast<Uint128>(1) << (shift - 1);
        hundredths >>= shift;
      }
    }
    if ((hundredths >> 63) != 0) return 0;
    return WriteHundredths(out, static_cast<std::uint64_t>(hundredths), negative);
#else
    return WriteFixed2(out, n * static_cast<long double>(scale_));
#endif
  }

 private:
  double scale_ = 0.0;
  std::uint64_t mantissa_ = 0;
  int exponent_ = 0;
  bool valid_ = false;
};

}  // namespace plotwright
