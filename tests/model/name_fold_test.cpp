#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "model/groups.h"

namespace plotwright {
namespace {

// Record names compare without letter case, in code page 1252.
TEST(NameFolding, MatchesLettersOfBothCasesOnly) {
  struct Case {
    std::string_view a, b;
    bool same;
  };
  const Case cases[] = {
      {"Walls", "WALLS", true}, {"\xE9t\xE9", "\xC9T\xC9", true},  // e acute
      {"\x9A", "\x8A", true},                                      // s caron
      {"\x9C", "\x8C", true},                                      // oe
      {"\x9E", "\x8E", true},                                      // z caron
      {"\xFF", "\x9F", true},                                      // y diaeresis
      {"\xF7", "\xD7", false},  // division and multiplication signs
      {"[", "{", false},        {"A1", "A2", false},
      {"A", "AA", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " / " + std::string(c.b));
    EXPECT_EQ(SameNames(c.a, c.b), c.same);
    EXPECT_EQ(FoldNameKey(c.a) == FoldNameKey(c.b), c.same);
    if (c.same) {
      EXPECT_EQ(TsgNameHash{}(c.a), TsgNameHash{}(c.b));
    }
  }
}

}  // namespace
}  // namespace plotwright
