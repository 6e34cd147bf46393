// File kinds, PDF names and the temporary folder of a combined run.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "batch/batch_run.h"
#include "batch/drawing_converter.h"

namespace plotwright {
namespace {

// Checks how a batch run picks the reader for a path, names its PDFs and names and places its
// temporary folder. The first three tests just pass arguments; the last depends on TEMP and
// TMPDIR, which ScopedEnv replaces and then puts back.
TEST(DrawingKindOf, OnlyTheDwgExtensionInAnyCaseSelectsTheDwgReader) {
  struct Case {
    const char* path;
    DrawingKind kind;
  };
  // Only the end of the path decides: "x.dwg/plan.dxf" is Dxf despite its folder. Anything that is
  // not .dwg, even no extension, falls to Dxf.
  const Case cases[] = {
      {"plan.dwg", DrawingKind::Dwg},      {"PLAN.DWG", DrawingKind::Dwg},
      {"/a/b/Plan.DwG", DrawingKind::Dwg}, {"plan.dxf", DrawingKind::Dxf},
      {"plan.DXF", DrawingKind::Dxf},      {"plan", DrawingKind::Dxf},
      {"plan.dwgx", DrawingKind::Dxf},     {"plan.dw", DrawingKind::Dxf},
      {"plan.dwg.bak", DrawingKind::Dxf},  {"x.dwg/plan.dxf", DrawingKind::Dxf},
      {"plan.txt", DrawingKind::Dxf},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DrawingKindOf(c.path), c.kind) << c.path;
  }
}

TEST(PdfFileName, ReplacesOrAddsTheExtension) {
  EXPECT_EQ(PdfFileName("plan.dxf"), "plan.pdf");
  EXPECT_EQ(PdfFileName("PLAN.DWG"), "PLAN.pdf");
  // Only the last extension is replaced, so ".v2" stays.
  EXPECT_EQ(PdfFileName("site.v2.dwg"), "site.v2.pdf");
  EXPECT_EQ(PdfFileName("noextension"), "noextension.pdf");
  EXPECT_EQ(PdfFileName("plan.pdf"), "plan.pdf");
}

TEST(TempFolderName, PlainDecimalNumbersWithoutLeadingZeros) {
  std::tm t{};
  t.tm_year = 2015 - 1900;
  t.tm_mon = 2;  // March
  t.tm_mday = 7;
  t.tm_hour = 9;
  t.tm_min = 5;
  t.tm_sec = 41;
  // The day comes before the month, and tm_mon counts from 0, so 2 becomes m3.
  EXPECT_EQ(TempFolderName(t, 87), "y2015d7m3h9m5s41mil87");

  t = std::tm{};
  t.tm_year = 2026 - 1900;
  t.tm_mon = 11;
  t.tm_mday = 31;
  t.tm_hour = 23;
  t.tm_min = 59;
  t.tm_sec = 0;
  EXPECT_EQ(TempFolderName(t, 999), "y2026d31m12h23m59s0mil999");
}

// Sets or clears an environment variable for the life of the object.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    // Copied into a string, because the pointer from getenv may not survive the setenv below.
    if (const char* old = std::getenv(name)) old_ = old;
    if (value != nullptr) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  ~ScopedEnv() {
    // An empty optional means the variable did not exist, so it is removed again, not set to
    // empty.
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }
  // A copy would restore the variable a second time.
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(DefaultTempDir, TempThenTmpdirThenSlashTmp) {
  {
    ScopedEnv temp("TEMP", "/from/temp");
    ScopedEnv tmpdir("TMPDIR", "/from/tmpdir");
    EXPECT_EQ(DefaultTempDir(), "/from/temp");
  }
  {
    // An empty TEMP counts as not set.
    ScopedEnv temp("TEMP", "");
    ScopedEnv tmpdir("TMPDIR", "/from/tmpdir");
    EXPECT_EQ(DefaultTempDir(), "/from/tmpdir");
  }
  {
    ScopedEnv temp("TEMP", nullptr);
    ScopedEnv tmpdir("TMPDIR", nullptr);
    EXPECT_EQ(DefaultTempDir(), "/tmp");
  }
}

}  // namespace
}  // namespace plotwright
