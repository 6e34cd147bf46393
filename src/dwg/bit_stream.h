// The bit cursor of the DWG reader and every value code it decodes.
//
// A cursor is a plain 64-bit number: byte position * 8 + bit index, bit 0
// being the most significant bit of a byte. Cursors are values; every read
// takes one by reference and advances it by the bits it consumed. The stream
// owns the buffer bounds: any read that would pass the end raises EReadError,
// so no caller indexes the buffer itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>

#include "kernel/geometry_types.h"
#include "model/colors.h"
#include "model/header_vars.h"

namespace plotwright {

using TdwgCursor = std::uint64_t;

// A handle reference: the reference code (high nibble of its first byte) and
// the resolved handle.
struct TdwgHandleRef {
  int Code = 0;
  std::uint64_t Handle = 0;
};

// Field kinds that SkipFields steps over.
enum TdwgField : std::uint8_t {
  dfB = 0,
  dfBB = 1,
  dfBS = 2,
  dfBL = 3,
  dfBD = 4,
  df2RD = 5,
  df3RD = 6,
  df2BD = 7,
  df3BD = 8,
  dfRS = 9,
  dfRC = 10,
  dfRL = 11,
  dfCMC = 12,  // the release 2004 colour triple BS + BL + RC
  dfBLL = 13,
};

// Doubles that are NaN or larger than 1.0E101 in magnitude read as 0.
double SanitizeDouble(double value);

// DWG code-page index -> Windows code page (0: the system ANSI code page).
int DwgCodePage(int index);

// Line-weight index of entities and layers -> millimetres (-1 by layer,
// -2 by block, -3 default).
double DwgLineWeight(int index);

// The 16-byte sentinels that open the header-variables and classes sections.
extern const std::uint8_t kDwgHeaderSentinel[16];
extern const std::uint8_t kDwgClassesSentinel[16];

class TdwgBitStream {
 public:
  TdwgBitStream() = default;
  TdwgBitStream(std::span<const std::uint8_t> data, FileVersion version)
      : data_(data.data()),
        size_(data.size()),
        bits_(std::uint64_t{data.size()} * 8),
        version_(version) {}

  // The same buffer, readable only up to bitEnd (an object or a section
  // read within its own bounds).
  TdwgBitStream Limited(std::uint64_t bitEnd) const {
    TdwgBitStream s = *this;
    if (bitEnd < s.bits_) s.bits_ = bitEnd;
    return s;
  }
  const std::uint8_t* Data() const { return data_; }
  std::size_t Size() const { return size_; }
  std::uint64_t BitSize() const { return bits_; }
  FileVersion Version() const { return version_; }
  void SetVersion(FileVersion v) { version_ = v; }

  // True when n bits can be read at c.
  bool Fits(TdwgCursor c, std::uint64_t n) const { return c <= bits_ && n <= bits_ - c; }
  // Raises EReadError unless n bits can be read at c.
  void Require(TdwgCursor c, std::uint64_t n) const {
    if (!Fits(c, n)) RaisePastEnd();
  }
  [[noreturn]] static void RaisePastEnd();

  // --- raw values ---------------------------------------------------------
  int ReadB(TdwgCursor& c) const;
  int ReadBB(TdwgCursor& c) const;
  int Read3B(TdwgCursor& c) const;
  std::uint8_t ReadRC(TdwgCursor& c) const;
  std::int16_t ReadRS(TdwgCursor& c) const;
  std::int32_t ReadRL(TdwgCursor& c) const;
  double ReadRD(TdwgCursor& c) const;
  void ReadBytes(TdwgCursor& c, void* out, std::size_t n) const;
  TFPoint Read2RD(TdwgCursor& c, double z = 0.0) const;
  TFPoint Read3RD(TdwgCursor& c) const;

  // --- prefixed values ----------------------------------------------------
  std::int32_t ReadBS(TdwgCursor& c) const;
  std::int32_t ReadBL(TdwgCursor& c) const;
  double ReadBD(TdwgCursor& c) const;
  double ReadDD(TdwgCursor& c, double def) const;
  std::uint64_t ReadBLL(TdwgCursor& c) const;
  TFPoint Read2BD(TdwgCursor& c) const;
  TFPoint Read3BD(TdwgCursor& c) const;
  double ReadBT(TdwgCursor& c) const;
  TFPoint ReadBE(TdwgCursor& c) const;
  std::int32_t ReadOT(TdwgCursor& c) const;

  // --- modular numbers ----------------------------------------------------
  std::uint64_t ReadMC(TdwgCursor& c) const;
  std::int32_t ReadMCSigned(TdwgCursor& c) const;
  std::int32_t ReadMS(TdwgCursor& c) const;

  // --- handles and texts --------------------------------------------------
  TdwgHandleRef ReadHandle(TdwgCursor& c, std::uint64_t reference) const;
  // BS length, bytes, a trailing 0 dropped; single-byte text as stored.
  std::string ReadTV(TdwgCursor& c) const;
  // RS length, RC code-page index, bytes.
  std::string ReadTVWithCodePage(TdwgCursor& c) const;
  // BS length in characters, UTF-16LE.
  std::u16string ReadTU(TdwgCursor& c) const;
  // As ReadTU, empty unless more than 8 bits remain before end both before
  // the length and before the characters.
  std::u16string ReadTUChecked(TdwgCursor& c, TdwgCursor end) const;

  // --- colours ------------------------------------------------------------
  // ENC: BS flags; true colour (0x8000 without 0x4000) and transparency
  // (0x2000) follow. flags receives the BS.
  TsgColorCAD ReadENC(TdwgCursor& c, std::int32_t& flags) const;

  // --- skipping -----------------------------------------------------------
  void SkipFields(TdwgCursor& c, std::initializer_list<TdwgField> fields) const;
  void Skip(TdwgCursor& c, std::uint64_t bits) const {
    Require(c, bits);
    c += bits;
  }

  // The string stream of an object (release 2007 on): start is the object's
  // first data bit, bitSize the data size in bits including the strings.
  // Answers false when there is none; otherwise strStart receives its
  // first bit.
  bool LocateStringStream(TdwgCursor start, std::uint64_t bitSize, TdwgCursor& strStart) const;

 private:
  const std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
  std::uint64_t bits_ = 0;
  FileVersion version_ = acR2000;
};

// A BGR value of a DWG true colour (red in the high byte of the low three)
// as a TsgColorCAD.
TsgColorCAD DwgTrueColor(std::uint32_t value);

}  // namespace plotwright
