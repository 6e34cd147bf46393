// Reed-Solomon coding of release 2007 files: both codes' generators, error
// correction up to the limit, detection beyond it, and the interleaved layout.
#include "dwg/reed_solomon.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>

#include "dwg/dwg_errors.h"

namespace plotwright {
namespace {

using TWord = std::array<std::uint8_t, TsgRSCoder::kWordSize>;

TWord RandomCodeWord(const TsgRSCoder& coder, std::mt19937& rng) {
  TWord word{};
  for (int i = 0; i < coder.DataBytes(); ++i) word[i] = static_cast<std::uint8_t>(rng());
  coder.Encode(word);
  return word;
}

// Damages `count` distinct positions with non-zero error values.
void Damage(TWord& word, int count, std::mt19937& rng) {
  std::set<int> positions;
  while (static_cast<int>(positions.size()) < count) positions.insert(rng() % 255);
  for (int p : positions) word[p] ^= static_cast<std::uint8_t>(1 + rng() % 255);
}

int Distance(const TWord& a, const TWord& b) {
  int d = 0;
  for (int i = 0; i < 255; ++i) d += a[i] != b[i];
  return d;
}

TEST(ReedSolomon, GeneratorsAreTheFilesCodes) {
  EXPECT_EQ(SystemPageCoder().GeneratorExponents(),
            (std::vector<int>{136, 105, 57, 25, 160, 222, 95, 66, 119, 49, 61, 171, 92, 195, 210,
                              241, 0}));
  EXPECT_EQ(DataPageCoder().GeneratorExponents(), (std::vector<int>{10, 81, 251, 76, 0}));
  EXPECT_EQ(SystemPageCoder().DataBytes(), 239);
  EXPECT_EQ(DataPageCoder().DataBytes(), 251);
}

TEST(ReedSolomon, RefusesBadParameters) {
  try {
    TsgRSCoder coder(0x1D, 2, 7);
    FAIL() << "symbol size 7 accepted";
  } catch (const EsgRSCoderError& e) {
    EXPECT_STREQ(e.what(), "Block size error");
  }
  try {
    TsgRSCoder coder(0x1D, 9);
    FAIL() << "t = 9 accepted";
  } catch (const EsgRSCoderError& e) {
    EXPECT_STREQ(e.what(), "The number of errors cannot be more than 8");
  }
}

TEST(ReedSolomon, CorrectsUpToTErrorsAnywhere) {
  std::mt19937 rng(2007);
  for (const TsgRSCoder* coder : {&SystemPageCoder(), &DataPageCoder()}) {
    const int t = coder->Errors();
    for (int errors = 0; errors <= t; ++errors) {
      for (int trial = 0; trial < 40; ++trial) {
        SCOPED_TRACE(testing::Message() << "t=" << t << " errors=" << errors << " trial=" << trial);
        const TWord clean = RandomCodeWord(*coder, rng);
        TWord word = clean;
        Damage(word, errors, rng);
        ASSERT_EQ(coder->Decode(word), errors);
        ASSERT_EQ(word, clean);
      }
    }
    // Errors at both ends of the word, in data and in parity.
    TWord clean = RandomCodeWord(*coder, rng);
    TWord word = clean;
    word[0] ^= 0xFF;
    word[254] ^= 0x01;
    ASSERT_EQ(coder->Decode(word), 2);
    EXPECT_EQ(word, clean);
  }
}

TEST(ReedSolomon, EveryCorrectionLimitWorks) {
  std::mt19937 rng(21);
  for (int t = 1; t <= 8; ++t) {
    const TsgRSCoder coder(0x1D, t);
    EXPECT_EQ(coder.DataBytes(), 255 - 2 * t);
    const TWord clean = RandomCodeWord(coder, rng);
    TWord word = clean;
    EXPECT_EQ(coder.Decode(word), 0) << "t=" << t;
    Damage(word, t, rng);
    EXPECT_EQ(coder.Decode(word), t) << "t=" << t;
    EXPECT_EQ(word, clean) << "t=" << t;
  }
}

TEST(ReedSolomon, BeyondTheLimitNeverReturnsANonCodeWord) {
  std::mt19937 rng(14);
  for (const TsgRSCoder* coder : {&SystemPageCoder(), &DataPageCoder()}) {
    const int t = coder->Errors();
    int detected = 0;
    const int trials = 200;
    for (int trial = 0; trial < trials; ++trial) {
      const TWord clean = RandomCodeWord(*coder, rng);
      TWord word = clean;
      Damage(word, t + 1 + trial % 3, rng);
      const TWord received = word;
      const int result = coder->Decode(word);
      if (result < 0) {
        ++detected;
        EXPECT_EQ(word, received) << "a failed decode changed the word";
      } else {
        // Another code word within t of what was received: indistinguishable
        // from a correctable error by any decoder, but it must be a code word.
        EXPECT_NE(word, clean);
        EXPECT_LE(Distance(word, received), t);
        TWord again = word;
        EXPECT_EQ(coder->Decode(again), 0);
      }
    }
    // With 16 parity bytes a wrong code word within reach is practically
    // impossible; with 4 it happens for a good share of patterns.
    if (t == 8) {
      EXPECT_EQ(detected, trials);
    }
    EXPECT_GT(detected, trials / 4);
  }
}

TEST(ReedSolomon, DeinterleavesAndCorrectsBursts) {
  std::mt19937 rng(3);
  const TsgRSCoder& coder = SystemPageCoder();
  const std::size_t words = 3;
  std::vector<TWord> clean;
  std::vector<std::uint8_t> stored(0x400, 0xEE);
  for (std::size_t j = 0; j < words; ++j) {
    clean.push_back(RandomCodeWord(coder, rng));
    for (int i = 0; i < 255; ++i) stored[j + i * words] = clean[j][i];
  }
  // A burst of 24 bytes puts 8 errors in each of the three words.
  for (std::size_t i = 100; i < 124; ++i) stored[i] ^= 0x5A;
  std::vector<std::uint8_t> out;
  DeinterleaveAndDecode(coder, stored, words, 600, out);
  ASSERT_EQ(out.size(), 600u);
  for (std::size_t b = 0; b < out.size(); ++b) {
    ASSERT_EQ(out[b], clean[b / 239][b % 239]) << "byte " << b;
  }

  // One more damaged byte in the second word is beyond its limit.
  stored[1 + 200 * words] ^= 0x01;
  out.clear();
  try {
    DeinterleaveAndDecode(coder, stored, words, 717, out);
    FAIL() << "uncorrectable word accepted";
  } catch (const EsgRSCoderError& e) {
    EXPECT_STREQ(e.what(), "RS decoder error. DWG file is corrupted!");
  }
}

TEST(ReedSolomon, StopsAtWordsThatReachPastTheStoredBytes) {
  std::mt19937 rng(5);
  const TsgRSCoder& coder = DataPageCoder();
  const std::size_t words = 2;
  std::vector<std::uint8_t> stored(words * 255);
  for (std::size_t j = 0; j < words; ++j) {
    const TWord w = RandomCodeWord(coder, rng);
    for (int i = 0; i < 255; ++i) stored[j + i * words] = w[i];
  }
  std::vector<std::uint8_t> out;
  DeinterleaveAndDecode(coder, stored, words, 2 * 251, out);
  EXPECT_EQ(out.size(), 2u * 251);
  // Cut the last byte: the second word no longer fits, the first still does.
  out.clear();
  DeinterleaveAndDecode(coder, std::span(stored).first(stored.size() - 1), words, 2 * 251, out);
  EXPECT_EQ(out.size(), 251u);
  // Absurd word counts read nothing.
  out.clear();
  DeinterleaveAndDecode(coder, stored, std::size_t{1} << 40, 100, out);
  EXPECT_TRUE(out.empty());
  DeinterleaveAndDecode(coder, {}, 3, 100, out);
  EXPECT_TRUE(out.empty());
}

}  // namespace
}  // namespace plotwright
