// Bounds-checked little-endian reads over one window of a legacy DWG file.
// Every read outside the window raises EReadError; the reader catches it per
// record, so a damaged record costs that record only.
#pragma once

#include <cstdint>
#include <cstring>
#include <span>
#include <string>

#include "dwg/dwg_errors.h"
#include "kernel/geometry_types.h"

namespace plotwright {

class TdwgLegacyCursor {
 public:
  // The window [begin, end) is clipped to the file.
  TdwgLegacyCursor(std::span<const std::uint8_t> file, std::uint64_t begin, std::uint64_t end)
      : data_(file.data()) {
    const std::uint64_t size = file.size();
    end_ = end < size ? end : size;
    begin_ = begin < end_ ? begin : end_;
    pos_ = begin_;
  }

  std::uint64_t Position() const { return pos_; }
  std::uint64_t End() const { return end_; }
  std::uint64_t Remaining() const { return end_ - pos_; }
  bool AtEnd() const { return pos_ >= end_; }
  // Moves anywhere inside the window (or to its end).
  void Seek(std::uint64_t pos) { pos_ = pos < begin_ ? begin_ : (pos > end_ ? end_ : pos); }

  void Skip(std::uint64_t n) {
    Need(n);
    pos_ += n;
  }
  std::uint8_t Byte() {
    Need(1);
    return data_[pos_++];
  }
  std::uint16_t Word() {
    Need(2);
    const std::uint16_t v = static_cast<std::uint16_t>(data_[pos_] | (data_[pos_ + 1] << 8));
    pos_ += 2;
    return v;
  }
  std::int16_t Short() { return static_cast<std::int16_t>(Word()); }
  std::uint32_t Long() {
    Need(4);
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | data_[pos_ + static_cast<std::uint64_t>(i)];
    pos_ += 4;
    return v;
  }
  double Double() {
    Need(8);
    std::uint64_t bits = 0;
    for (int i = 7; i >= 0; --i) bits = (bits << 8) | data_[pos_ + static_cast<std::uint64_t>(i)];
    pos_ += 8;
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
  }
  TFPoint Point2D(double z) {
    const double x = Double();
    const double y = Double();
    return TFPoint{x, y, z};
  }
  TFPoint Point3D() {
    const double x = Double();
    const double y = Double();
    const double z = Double();
    return TFPoint{x, y, z};
  }
  // A 16-bit length and that many bytes; at most 256 are kept.
  std::string Text() {
    const std::uint16_t n = Word();
    Need(n);
    const std::size_t kept = n < 256 ? n : 256;
    std::string s(reinterpret_cast<const char*>(data_ + pos_), kept);
    pos_ += n;
    return s;
  }
  // A fixed-size name field: the text up to the first zero byte.
  std::string FixedText(std::uint64_t size) {
    Need(size);
    const char* p = reinterpret_cast<const char*>(data_ + pos_);
    const void* zero = std::memchr(p, 0, size);
    const std::size_t n = zero ? static_cast<std::size_t>(static_cast<const char*>(zero) - p)
                               : static_cast<std::size_t>(size);
    pos_ += size;
    return std::string(p, n);
  }

 private:
  void Need(std::uint64_t n) const {
    if (n > end_ - pos_) throw EReadError("Read beyond the end of a DWG record");
  }

  const std::uint8_t* data_;
  std::uint64_t begin_ = 0;
  std::uint64_t end_ = 0;
  std::uint64_t pos_ = 0;
};

}  // namespace plotwright
