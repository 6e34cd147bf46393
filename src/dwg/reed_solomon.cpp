// Reed-Solomon decoding: syndromes, Berlekamp-Massey for the error locator,
// Chien search for its roots and Forney's formula for the error values.
#include "dwg/reed_solomon.h"

#include <algorithm>
#include <string>

#include "dwg/dwg_errors.h"

namespace plotwright {

namespace {
constexpr int kFirstRoot = 1;  // the generator's roots are alpha^1 ... alpha^2t
}

TsgRSCoder::TsgRSCoder(std::uint8_t fieldPolynomial, int t, int symbolSize) : t_(t) {
  if (symbolSize != 8) throw EsgRSCoderError("Block size error");
  if (t < 1 || t > kMaxErrors) {
    throw EsgRSCoderError("The number of errors cannot be more than " + std::to_string(kMaxErrors));
  }
  const unsigned poly = 0x100u | fieldPolynomial;
  unsigned x = 1;
  for (int i = 0; i < 255; ++i) {
    exp_[i] = static_cast<std::uint8_t>(x);
    log_[x] = i;
    x <<= 1;
    if (x & 0x100u) x ^= poly;
  }
  if (x != 1) throw EsgRSCoderError("Block size error");  // polynomial not primitive
  for (int i = 255; i < 512; ++i) exp_[i] = exp_[i - 255];
  for (int j = 0; j < 2 * kMaxErrors; ++j) {
    for (int x = 0; x < 256; ++x) {
      rootProducts_[j][x] = Mul(static_cast<std::uint8_t>(x), exp_[(kFirstRoot + j) % 255]);
    }
  }

  // g(x) = (x - alpha^1)(x - alpha^2)...(x - alpha^2t), lowest degree first.
  generator_.fill(0);
  generator_[0] = 1;
  for (int i = 0; i < 2 * t_; ++i) {
    const std::uint8_t root = exp_[(kFirstRoot + i) % 255];
    for (int j = i + 1; j > 0; --j) {
      generator_[j] = static_cast<std::uint8_t>(generator_[j - 1] ^ Mul(generator_[j], root));
    }
    generator_[0] = Mul(generator_[0], root);
  }
}

std::vector<int> TsgRSCoder::GeneratorExponents() const {
  std::vector<int> out;
  for (int i = 0; i <= 2 * t_; ++i) out.push_back(log_[generator_[i]]);
  return out;
}

void TsgRSCoder::Encode(std::span<std::uint8_t, kWordSize> word) const {
  // The data sit at the low degrees and the parity at degrees k..254, so the
  // parity is found from the 2t conditions c(alpha^j) = 0: a small linear
  // system (Vandermonde, always regular), solved by elimination.
  const int k = DataBytes();
  const int n2t = 2 * t_;
  std::array<std::array<std::uint8_t, 2 * kMaxErrors + 1>, 2 * kMaxErrors> m{};
  for (int j = 0; j < n2t; ++j) {
    // Row j: evaluation at alpha^(j+1). Unknowns: parity bytes at k..254.
    const int root = (kFirstRoot + j) % 255;
    std::uint8_t rhs = 0;
    for (int i = 0; i < k; ++i) {
      if (word[i] != 0) rhs ^= exp_[(log_[word[i]] + root * i) % 255];
    }
    for (int u = 0; u < n2t; ++u) m[j][u] = exp_[(root * (k + u)) % 255];
    m[j][n2t] = rhs;
  }
  for (int col = 0; col < n2t; ++col) {
    int pivot = col;
    while (m[pivot][col] == 0) ++pivot;  // the Vandermonde system is regular
    std::swap(m[pivot], m[col]);
    const std::uint8_t inv = Div(1, m[col][col]);
    for (int u = col; u <= n2t; ++u) m[col][u] = Mul(m[col][u], inv);
    for (int row = 0; row < n2t; ++row) {
      if (row == col || m[row][col] == 0) continue;
      const std::uint8_t f = m[row][col];
      for (int u = col; u <= n2t; ++u) m[row][u] ^= Mul(f, m[col][u]);
    }
  }
  for (int u = 0; u < n2t; ++u) word[k + u] = m[u][n2t];
}

bool TsgRSCoder::Syndromes(std::span<const std::uint8_t, kWordSize> word, std::uint8_t* s) const {
  // Horner from the highest degree, s = s * alpha^root + r_i, for four roots
  // at a time so that the table lookups of different roots overlap.
  for (int j = 0; j < 2 * t_; j += 4) {
    const auto& t0 = rootProducts_[j];
    const auto& t1 = rootProducts_[j + 1];
    const auto& t2 = rootProducts_[j + 2];
    const auto& t3 = rootProducts_[j + 3];
    std::uint8_t a0 = 0, a1 = 0, a2 = 0, a3 = 0;
    for (int i = kWordSize - 1; i >= 0; --i) {
      const std::uint8_t r = word[i];
      a0 = t0[a0] ^ r;
      a1 = t1[a1] ^ r;
      a2 = t2[a2] ^ r;
      a3 = t3[a3] ^ r;
    }
    s[j] = a0;
    s[j + 1] = a1;
    s[j + 2] = a2;
    s[j + 3] = a3;
  }
  // Roots past 2t (when 2t is not a multiple of 4) were computed but are not used.
  bool any = false;
  for (int j = 0; j < 2 * t_; ++j) any |= s[j] != 0;
  return any;
}

int TsgRSCoder::Decode(std::span<std::uint8_t, kWordSize> word) const {
  const int n2t = 2 * t_;
  std::uint8_t s[2 * kMaxErrors];
  if (!Syndromes(word, s)) return 0;

  // Berlekamp-Massey: the shortest connection polynomial lambda of the syndromes.
  std::uint8_t lambda[2 * kMaxErrors + 1] = {1};
  std::uint8_t prev[2 * kMaxErrors + 1] = {1};
  int degree = 0;
  int shift = 1;
  std::uint8_t prevDiscrepancy = 1;
  for (int n = 0; n < n2t; ++n) {
    std::uint8_t d = s[n];
    for (int i = 1; i <= degree; ++i) d ^= Mul(lambda[i], s[n - i]);
    if (d == 0) {
      ++shift;
      continue;
    }
    const std::uint8_t factor = Div(d, prevDiscrepancy);
    if (2 * degree <= n) {
      std::uint8_t saved[2 * kMaxErrors + 1];
      std::copy(std::begin(lambda), std::end(lambda), saved);
      for (int i = 0; i + shift <= n2t; ++i) lambda[i + shift] ^= Mul(factor, prev[i]);
      degree = n + 1 - degree;
      std::copy(std::begin(saved), std::end(saved), prev);
      prevDiscrepancy = d;
      shift = 1;
    } else {
      for (int i = 0; i + shift <= n2t; ++i) lambda[i + shift] ^= Mul(factor, prev[i]);
      ++shift;
    }
  }
  if (degree > t_) return -1;

  // Chien search: position i is in error when lambda(alpha^-i) = 0.
  int positions[kMaxErrors];
  int found = 0;
  for (int i = 0; i < kWordSize; ++i) {
    const int inv = (255 - i) % 255;
    std::uint8_t v = 0;
    for (int k = 0; k <= degree; ++k) {
      if (lambda[k] != 0) v ^= exp_[(log_[lambda[k]] + inv * k) % 255];
    }
    if (v == 0) {
      if (found == degree) return -1;
      positions[found++] = i;
    }
  }
  if (found != degree) return -1;

  // Forney: e = omega(X^-1) / lambda'(X^-1), omega = S(x) lambda(x) mod x^2t
  // (the factor X^(1 - first root) is 1 for a first root of 1).
  std::uint8_t omega[2 * kMaxErrors] = {};
  for (int k = 0; k < n2t; ++k) {
    for (int j = 0; j <= k && j <= degree; ++j) omega[k] ^= Mul(lambda[j], s[k - j]);
  }
  std::uint8_t values[kMaxErrors];
  for (int e = 0; e < found; ++e) {
    const int inv = (255 - positions[e]) % 255;
    std::uint8_t num = 0;
    for (int k = 0; k < n2t; ++k) {
      if (omega[k] != 0) num ^= exp_[(log_[omega[k]] + inv * k) % 255];
    }
    std::uint8_t den = 0;
    for (int k = 1; k <= degree; k += 2) {
      if (lambda[k] != 0) den ^= exp_[(log_[lambda[k]] + inv * (k - 1)) % 255];
    }
    if (den == 0) return -1;
    values[e] = Div(num, den);
  }
  std::array<std::uint8_t, kWordSize> fixed;
  std::copy(word.begin(), word.end(), fixed.begin());
  for (int e = 0; e < found; ++e) fixed[positions[e]] ^= values[e];
  // A pattern beyond the correction limit can pass the steps above with a
  // wrong answer; only a result that is a code word is accepted.
  if (Syndromes(fixed, s)) return -1;
  std::copy(fixed.begin(), fixed.end(), word.begin());
  return found;
}

const TsgRSCoder& SystemPageCoder() {
  static const TsgRSCoder coder(0x69, 8);  // x^8 + x^6 + x^5 + x^3 + 1
  return coder;
}

const TsgRSCoder& DataPageCoder() {
  static const TsgRSCoder coder(0x1D, 2);  // x^8 + x^4 + x^3 + x^2 + 1
  return coder;
}

void DeinterleaveAndDecode(const TsgRSCoder& coder, std::span<const std::uint8_t> stored,
                           std::size_t codeWords, std::size_t wanted,
                           std::vector<std::uint8_t>& out) {
  const std::size_t k = static_cast<std::size_t>(coder.DataBytes());
  std::array<std::uint8_t, TsgRSCoder::kWordSize> word;
  std::size_t produced = 0;
  for (std::size_t j = 0; j < codeWords && produced < wanted; ++j) {
    // The last byte of word j is at j + 254 c.
    if (j >= stored.size() || (stored.size() - 1 - j) / (TsgRSCoder::kWordSize - 1) < codeWords) {
      break;
    }
    for (int i = 0; i < TsgRSCoder::kWordSize; ++i) word[i] = stored[j + i * codeWords];
    if (coder.Decode(word) < 0) throw EsgRSCoderError("RS decoder error. DWG file is corrupted!");
    const std::size_t take = std::min(k, wanted - produced);
    out.insert(out.end(), word.begin(), word.begin() + static_cast<std::ptrdiff_t>(take));
    produced += take;
  }
}

}  // namespace plotwright
