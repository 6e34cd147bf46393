// Builds bit buffers for the DWG reader tests: values are appended most
// significant bit first, multi-byte raw values little-endian, as the
// format stores them.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

namespace plotwright::dwgtest {

class BitWriter {
 public:
  BitWriter& Bits(std::uint64_t value, int count) {
    for (int i = count - 1; i >= 0; --i) Bit(static_cast<int>((value >> i) & 1));
    return *this;
  }
  BitWriter& Bit(int b) {
    if (bits_ % 8 == 0) bytes_.push_back(0);
    if (b) bytes_.back() = static_cast<std::uint8_t>(bytes_.back() | (0x80 >> (bits_ % 8)));
    ++bits_;
    return *this;
  }
  BitWriter& RC(std::uint8_t v) { return Bits(v, 8); }
  BitWriter& RS(std::uint16_t v) { return RC(v & 0xFF).RC(static_cast<std::uint8_t>(v >> 8)); }
  BitWriter& RL(std::uint32_t v) {
    for (int i = 0; i < 4; ++i) RC(static_cast<std::uint8_t>(v >> (8 * i)));
    return *this;
  }
  BitWriter& RD(double d) {
    std::uint64_t v;
    std::memcpy(&v, &d, 8);
    for (int i = 0; i < 8; ++i) RC(static_cast<std::uint8_t>(v >> (8 * i)));
    return *this;
  }
  // BD with its full form (prefix 0 and an RD).
  BitWriter& BD(double d) { return Bits(0, 2).RD(d); }
  BitWriter& BS(std::uint16_t v) { return Bits(0, 2).RS(v); }
  BitWriter& BL(std::uint32_t v) { return Bits(0, 2).RL(v); }
  // Handle: code, then the value's bytes most significant first.
  BitWriter& H(int code, std::vector<std::uint8_t> bytes) {
    RC(static_cast<std::uint8_t>((code << 4) | bytes.size()));
    for (std::uint8_t b : bytes) RC(b);
    return *this;
  }
  BitWriter& Bytes(std::vector<std::uint8_t> bytes) {
    for (std::uint8_t b : bytes) RC(b);
    return *this;
  }
  std::uint64_t BitCount() const { return bits_; }
  const std::vector<std::uint8_t>& Data() const { return bytes_; }

 private:
  std::vector<std::uint8_t> bytes_;
  std::uint64_t bits_ = 0;
};

}  // namespace plotwright::dwgtest
