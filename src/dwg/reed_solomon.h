// Reed-Solomon coding of release 2007 files: 255-byte code words over GF(2^8)
// whose first k = 255 - 2t bytes are data and whose last 2t bytes are parity.
// Byte i of a word is the coefficient of x^i; the generator's roots are
// alpha^1 ... alpha^2t, alpha being the class x of the field polynomial.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace plotwright {

class TsgRSCoder {
 public:
  static constexpr int kWordSize = 255;
  static constexpr int kMaxErrors = 8;

  // fieldPolynomial holds the coefficients of x^0 ... x^7 of the degree-8
  // field polynomial (x^8 + x^4 + x^3 + x^2 + 1 is 0x1D). Raises
  // EsgRSCoderError for a symbol size other than 8 or t above 8.
  TsgRSCoder(std::uint8_t fieldPolynomial, int t, int symbolSize = 8);

  int Errors() const { return t_; }
  int DataBytes() const { return kWordSize - 2 * t_; }

  // Corrects one code word in place. Returns the number of symbols corrected
  // (0 for a clean word), or -1 when the word cannot be corrected; the word
  // is then left as it was.
  int Decode(std::span<std::uint8_t, kWordSize> word) const;

  // Fills the parity bytes of a word whose data bytes are set.
  void Encode(std::span<std::uint8_t, kWordSize> word) const;

  // Generator polynomial coefficients, lowest degree first, as exponents of
  // alpha (the leading coefficient 1 is exponent 0).
  std::vector<int> GeneratorExponents() const;

 private:
  std::uint8_t Mul(std::uint8_t a, std::uint8_t b) const {
    return (a == 0 || b == 0) ? 0 : exp_[log_[a] + log_[b]];
  }
  std::uint8_t Div(std::uint8_t a, std::uint8_t b) const {
    return a == 0 ? 0 : exp_[log_[a] + 255 - log_[b]];
  }
  // Syndromes S_1 ... S_2t; returns false when all are zero.
  bool Syndromes(std::span<const std::uint8_t, kWordSize> word, std::uint8_t* s) const;

  int t_;
  std::array<std::uint8_t, 512> exp_{};
  std::array<int, 256> log_{};
  std::array<std::uint8_t, 2 * kMaxErrors + 1> generator_{};  // lowest degree first
  // rootProducts_[j][x] = x * alpha^(j + 1): one lookup per byte and syndrome.
  std::array<std::array<std::uint8_t, 256>, 2 * kMaxErrors> rootProducts_{};
};

// The 2t = 16 coder of the file header, page map and section map, and the
// 2t = 4 coder of data pages.
const TsgRSCoder& SystemPageCoder();
const TsgRSCoder& DataPageCoder();

// Code word j of the stored bytes is bytes j, j + c, j + 2c, ... (c = number
// of words). Each word is corrected and its data bytes appended to out in word
// order, until `wanted` bytes are out; decoding stops early when a word would
// reach past the stored bytes. An uncorrectable word raises EsgRSCoderError.
void DeinterleaveAndDecode(const TsgRSCoder& coder, std::span<const std::uint8_t> stored,
                           std::size_t codeWords, std::size_t wanted,
                           std::vector<std::uint8_t>& out);

}  // namespace plotwright
