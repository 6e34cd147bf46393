// The shape byte-code interpreter: every command, arcs, code 14, subshapes
// and the bounds that keep hostile definitions finite.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "kernel/shx_font.h"
#include "shx_test_builders.h"

namespace plotwright {
namespace {

using shx_test::Bytes;
using shx_test::Def;

struct P {
  double x, y, bulge;
  int pen;
};

// Loads a font whose glyph 'A' (65) is `code`, plus optional other glyphs.
class Interp : public ::testing::Test {
 protected:
  const TsgSHXGlyph* Build(Bytes code, bool vertical = false,
                           std::vector<std::pair<unsigned, Bytes>> others = {}) {
    std::vector<std::pair<unsigned, Bytes>> glyphs = {{65, Def("A", std::move(code))}};
    glyphs.insert(glyphs.end(), others.begin(), others.end());
    font_ = std::make_unique<TsgSHXFont>("t.shx");
    EXPECT_TRUE(font_->LoadFromMemory(shx_test::TextFont(10, 2, glyphs)));
    return font_->Glyph(65, vertical);
  }

  static void ExpectPoints(const TsgSHXGlyph* g, const std::vector<P>& want) {
    ASSERT_NE(g, nullptr);
    ASSERT_EQ(g->Points.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_NEAR(g->Points[i].x, want[i].x, 1e-9);
      EXPECT_NEAR(g->Points[i].y, want[i].y, 1e-9);
      EXPECT_NEAR(g->Points[i].Bulge, want[i].bulge, 1e-9);
      EXPECT_EQ(g->Points[i].PenDown, want[i].pen);
    }
  }

  std::unique_ptr<TsgSHXFont> font_;
};

TEST_F(Interp, VectorDirectionsAndLengths) {
  const double dx[16] = {1, 1, 1, 0.5, 0, -0.5, -1, -1, -1, -1, -1, -0.5, 0, 0.5, 1, 1};
  const double dy[16] = {0, 0.5, 1, 1, 1, 1, 1, 0.5, 0, -0.5, -1, -1, -1, -1, -1, -0.5};
  for (int d = 0; d < 16; ++d) {
    SCOPED_TRACE(d);
    const TsgSHXGlyph* g = Build({static_cast<std::uint8_t>(0x20 | d), 0xF0});
    // Length 2 in direction d, then length 15 in direction 0.
    ExpectPoints(g,
                 {{0, 0, 0, 0}, {2 * dx[d], 2 * dy[d], 0, 1}, {2 * dx[d] + 15, 2 * dy[d], 0, 1}});
    EXPECT_NEAR(g->AdvanceX, 2 * dx[d] + 15, 1e-12);
    EXPECT_NEAR(g->AdvanceY, 2 * dy[d], 1e-12);
  }
}

TEST_F(Interp, PenMovesAndDisplacements) {
  // 2 up, 8 (3,4), 1 down, 9 (1,0) (0,-2) (0,0), 15 no-op, 8 (-1,-1).
  const TsgSHXGlyph* g = Build({2, 8, 3, 4, 1, 9, 1, 0, 0, 0xFE, 0, 0, 15, 8, 0xFF, 0xFF});
  ExpectPoints(g, {{0, 0, 0, 0}, {3, 4, 0, 0}, {4, 4, 0, 1}, {4, 2, 0, 1}, {3, 1, 0, 1}});
  EXPECT_DOUBLE_EQ(g->AdvanceX, 3);
  EXPECT_DOUBLE_EQ(g->AdvanceY, 1);
  // Box over pen-down segments only: the move to (3,4) starts the first one.
  EXPECT_DOUBLE_EQ(g->MinX, 3);
  EXPECT_DOUBLE_EQ(g->MaxX, 4);
  EXPECT_DOUBLE_EQ(g->MinY, 1);
  EXPECT_DOUBLE_EQ(g->MaxY, 4);
}

TEST_F(Interp, EndCodeStopsAndPenUpGlyphHasZeroBox) {
  const TsgSHXGlyph* g = Build({2, 0x10, 0, 0x10});
  ExpectPoints(g, {{0, 0, 0, 0}, {1, 0, 0, 0}});
  EXPECT_EQ(g->MinX, 0);
  EXPECT_EQ(g->MaxX, 0);
  EXPECT_EQ(g->MinY, 0);
  EXPECT_EQ(g->MaxY, 0);
}

TEST_F(Interp, ScaleDivideMultiplyAndZeroDivisor) {
  // 4 3: x3; vector 1; 3 2: /2; vector 1; 3 0 ignored; vector 1.
  const TsgSHXGlyph* g = Build({4, 3, 0x10, 3, 2, 0x10, 3, 0, 0x10});
  ExpectPoints(g, {{0, 0, 0, 0}, {3, 0, 0, 1}, {4.5, 0, 0, 1}, {6, 0, 0, 1}});
  EXPECT_DOUBLE_EQ(g->ScaleFactor, 1.5);
}

TEST_F(Interp, PushPopAndStackBounds) {
  // push, vector, pop -> pen-up point back at the pushed position.
  ExpectPoints(Build({5, 0x10, 6, 0x14}), {{0, 0, 0, 0}, {1, 0, 0, 1}, {0, 0, 0, 0}, {0, 1, 0, 1}});
  // Pop of an empty stack is ignored.
  ExpectPoints(Build({6, 0x10}), {{0, 0, 0, 0}, {1, 0, 0, 1}});
  // Five pushes keep four; five pops yield four points, the last at x = 3.
  Bytes code;
  for (int i = 0; i < 5; ++i) code.insert(code.end(), {5, 0x10});
  for (int i = 0; i < 5; ++i) code.push_back(6);
  const TsgSHXGlyph* g = Build(code);
  ASSERT_NE(g, nullptr);
  ASSERT_EQ(g->Points.size(), 1u + 5u + 4u);
  EXPECT_DOUBLE_EQ(g->Points[6].x, 3);
  EXPECT_DOUBLE_EQ(g->Points[9].x, 0);
  EXPECT_EQ(g->Points[9].PenDown, 0);
}

TEST_F(Interp, OctantArc) {
  const double r2 = std::numbers::sqrt2;
  const double t8 = std::tan(std::numbers::pi / 8);
  // Radius 2, counter-clockwise from octant 1 over 2 octants.
  ExpectPoints(Build({10, 2, 0x12}), {{0, 0, 0, 0}, {-2 * r2, 0, t8, 1}});
  // Clockwise from octant 1 over 2 octants.
  ExpectPoints(Build({10, 2, 0x92}), {{0, 0, 0, 0}, {0, -2 * r2, -t8, 1}});
  // Scale applies to the radius.
  ExpectPoints(Build({4, 2, 10, 1, 0x12}), {{0, 0, 0, 0}, {-2 * r2, 0, t8, 1}});
}

TEST_F(Interp, OctantFullCircleLeavesPenAtStart) {
  const TsgSHXGlyph* g = Build({10, 1, 0x00});
  ExpectPoints(g, {{0, 0, 0, 0}, {-2, 0, -1, 1}, {0, 0, -1, 1}});
  EXPECT_NEAR(g->AdvanceX, 0, 1e-12);
  EXPECT_NEAR(g->AdvanceY, 0, 1e-12);
  // The box follows the circle (centre (-1, 0), radius 1), not just its ends.
  EXPECT_NEAR(g->MinX, -2, 1e-9);
  EXPECT_NEAR(g->MaxX, 0, 1e-9);
  EXPECT_NEAR(g->MinY, -1, 1e-9);
  EXPECT_NEAR(g->MaxY, 1, 1e-9);
  // Clockwise: the opposite point and the start, bulge +1.
  ExpectPoints(Build({10, 1, 0x80}), {{0, 0, 0, 0}, {-2, 0, 1, 1}, {0, 0, 1, 1}});
}

TEST_F(Interp, FractionalArc) {
  const double pi = std::numbers::pi;
  auto rad = [&](double deg) { return deg * pi / 180.0; };
  // End offset 0 ends on the octant boundary: 0 -> 45 degrees, radius 3.
  ExpectPoints(Build({11, 0, 0, 0, 3, 0x01}),
               {{0, 0, 0, 0},
                {3 * (std::cos(rad(45)) - 1), 3 * std::sin(rad(45)), std::tan(rad(45) / 4), 1}});
  // Start offset 128 -> ceil(22.5) = 23 degrees; end offset 128 -> sweep
  // 45 * (2 - 1) + 23 = 68; radius 0x0102 = 258.
  {
    double s = rad(23), e = rad(68);
    ExpectPoints(Build({11, 128, 128, 1, 2, 0x02}),
                 {{0, 0, 0, 0},
                  {258 * (std::cos(e) - std::cos(s)), 258 * (std::sin(e) - std::sin(s)),
                   std::tan((e - s) / 4), 1}});
  }
  // Clockwise from octant 2: start 90 - 23, end 90 - 45.
  {
    double s = rad(67), e = rad(45);
    ExpectPoints(
        Build({11, 128, 0, 0, 1, 0xA1}),
        {{0, 0, 0, 0},
         {std::cos(e) - std::cos(s), std::sin(e) - std::sin(s), std::tan((e - s) / 4), 1}});
  }
  // A whole turn (count 0 = 8, end offset 0) becomes two half circles with
  // finite bulges, the pen back at the start.
  const TsgSHXGlyph* g = Build({11, 0, 0, 0, 2, 0x00});
  ASSERT_NE(g, nullptr);
  ASSERT_EQ(g->Points.size(), 3u);
  EXPECT_NEAR(g->Points[1].x, -4, 1e-9);
  EXPECT_DOUBLE_EQ(std::fabs(g->Points[1].Bulge), 1.0);
  EXPECT_NEAR(g->AdvanceX, 0, 1e-9);
}

TEST_F(Interp, BulgeArcs) {
  // 12: (4,0) bulge 127/127; 13: (2,0) b=-127, (0,2) b=64, end pair.
  ExpectPoints(Build({12, 4, 0, 127, 13, 2, 0, 0x81, 0, 2, 64, 0, 0, 0x10}),
               {{0, 0, 0, 0}, {4, 0, 1, 1}, {6, 0, -1, 1}, {6, 2, 64 / 127.0, 1}, {7, 2, 0, 1}});
  // A semicircle bulge puts the box's top on the arc: (0,0)-(4,0), bulge 1
  // counter-clockwise, bulges below the chord.
  const TsgSHXGlyph* g = Build({12, 4, 0, 127});
  EXPECT_NEAR(g->MinY, -2, 1e-9);
  EXPECT_NEAR(g->MaxY, 0, 1e-9);
}

TEST_F(Interp, Code14SkipsOnlyInHorizontalMode) {
  // 14 + vector: skipped horizontally, drawn vertically.
  ExpectPoints(Build({14, 0x14, 0x10}), {{0, 0, 0, 0}, {1, 0, 0, 1}});
  ExpectPoints(Build({14, 0x14, 0x10}, true), {{0, 0, 0, 0}, {0, 1, 0, 1}, {1, 1, 0, 1}});
  // 14 + a whole code-13 list: nothing emitted, the pen stays.
  ExpectPoints(Build({14, 13, 2, 0, 127, 0, 3, 10, 0, 0, 0x10}), {{0, 0, 0, 0}, {1, 0, 0, 1}});
  // 14 + operand commands: scale, pen state, arcs, push all without effect.
  ExpectPoints(Build({14, 4, 5, 14, 2, 14, 8, 9, 9, 14, 10, 3, 0x12, 14, 5, 6, 0x10}),
               {{0, 0, 0, 0}, {1, 0, 0, 1}});
  // 14 + subshape: not drawn horizontally, drawn vertically.
  std::vector<std::pair<unsigned, Bytes>> sub = {{66, Def("B", {0x14})}};
  ExpectPoints(Build({14, 7, 66, 0x10}, false, sub), {{0, 0, 0, 0}, {1, 0, 0, 1}});
  ExpectPoints(Build({14, 7, 66, 0x10}, true, sub), {{0, 0, 0, 0}, {0, 1, 0, 1}, {1, 1, 0, 1}});
  // Horizontal and vertical forms are cached separately.
  const TsgSHXGlyph* h = font_->Glyph(65, false);
  const TsgSHXGlyph* v = font_->Glyph(65, true);
  ASSERT_TRUE(h && v);
  EXPECT_NE(h, v);
  EXPECT_EQ(h->Points.size(), 2u);
}

TEST_F(Interp, SubshapeContinuesWithItsPositionAndScale) {
  std::vector<std::pair<unsigned, Bytes>> sub = {{66, Def("B", {0x10, 4, 2})}};
  const TsgSHXGlyph* g = Build({0x14, 7, 66, 0x10}, false, sub);
  ExpectPoints(g, {{0, 0, 0, 0}, {0, 1, 0, 1}, {1, 1, 0, 1}, {3, 1, 0, 1}});
  EXPECT_DOUBLE_EQ(g->ScaleFactor, 2.0);
}

TEST_F(Interp, BrokenSubshapesFailTheGlyph) {
  // Missing subshape.
  EXPECT_EQ(Build({0x10, 7, 99}), nullptr);
  // Self reference and a two-glyph loop: bounded, the glyph fails.
  EXPECT_EQ(Build({0x10, 7, 65}), nullptr);
  EXPECT_EQ(Build({7, 66}, false, {{66, Def("B", {0x10, 7, 65})}}), nullptr);
  // A fan-out of references (each glyph calls the next one many times) is
  // cut off by the command budget rather than running for ages.
  std::vector<std::pair<unsigned, Bytes>> chain;
  for (unsigned n = 66; n < 66 + 12; ++n) {
    Bytes code;
    for (int i = 0; i < 40; ++i) code.insert(code.end(), {7, static_cast<std::uint8_t>(n + 1)});
    chain.push_back({n, Def("X", code)});
  }
  chain.push_back({66 + 12, Def("Y", {0x10})});
  Bytes code;
  for (int i = 0; i < 40; ++i) code.insert(code.end(), {7, 66});
  EXPECT_EQ(Build(code, false, chain), nullptr);
  // The failure is remembered.
  EXPECT_EQ(font_->Glyph(65, false), nullptr);
}

TEST_F(Interp, TruncatedOperandsStopAtTheEnd) {
  std::vector<Bytes> codes = {{0x10, 8, 5},        {0x10, 9, 1, 2, 3}, {0x10, 10, 1},
                              {0x10, 11, 0, 0, 0}, {0x10, 12, 1, 1},   {0x10, 13, 1, 1},
                              {0x10, 14},          {0x10, 3},          {0x10, 7}};
  for (const auto& c : codes) {
    SCOPED_TRACE(c.size());
    // The definition ends right after the truncated command (no 0 ending).
    Bytes def = {'A', 0};
    def.insert(def.end(), c.begin(), c.end());
    TsgSHXFont font("t.shx");
    ASSERT_TRUE(font.LoadFromMemory(shx_test::TextFont(10, 2, {{65, def}})));
    const TsgSHXGlyph* g = font.Glyph(65, false);
    ASSERT_NE(g, nullptr);
    EXPECT_GE(g->Points.size(), 2u);
    EXPECT_DOUBLE_EQ(g->Points[1].x, 1);
  }
}

}  // namespace
}  // namespace plotwright
