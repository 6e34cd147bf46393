// Byte-by-byte builders of SHX files for the font tests, and a temporary
// folder that removes itself.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "kernel/font_search.h"

namespace plotwright::shx_test {

using Bytes = std::vector<std::uint8_t>;

inline void PutU16(Bytes& out, unsigned v) {
  out.push_back(static_cast<std::uint8_t>(v & 0xFF));
  out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
}

inline void PutU32(Bytes& out, unsigned v) {
  PutU16(out, v & 0xFFFF);
  PutU16(out, v >> 16);
}

inline void PutText(Bytes& out, const std::string& s) { out.insert(out.end(), s.begin(), s.end()); }

// A definition: zero-terminated name then the byte code (a final 0 is added).
inline Bytes Def(const std::string& name, Bytes code) {
  Bytes d(name.begin(), name.end());
  d.push_back(0);
  d.insert(d.end(), code.begin(), code.end());
  d.push_back(0);
  return d;
}

// Font information: name, above, below, modes (+ encoding, type for unifonts).
inline Bytes Info(const std::string& name, std::uint8_t above, std::uint8_t below,
                  std::uint8_t modes = 0) {
  Bytes d(name.begin(), name.end());
  d.push_back(0);
  d.push_back(above);
  d.push_back(below);
  d.push_back(modes);
  d.push_back(0);
  return d;
}

// Shapes file: signature, first/last number, count at offset 28, directory of
// (number, length), then the definitions in the same order.
inline Bytes ShapesFile(const std::vector<std::pair<unsigned, Bytes>>& shapes,
                        int countOverride = -1) {
  Bytes out;
  PutText(out, "AutoCAD-86 shapes 1.0\r\n\x1A");
  PutU16(out, shapes.empty() ? 0 : shapes.front().first);
  PutU16(out, shapes.empty() ? 0 : shapes.back().first);
  PutU16(out, countOverride >= 0 ? static_cast<unsigned>(countOverride)
                                 : static_cast<unsigned>(shapes.size()));
  for (const auto& [n, d] : shapes) {
    PutU16(out, n);
    PutU16(out, static_cast<unsigned>(d.size()));
  }
  for (const auto& s : shapes) out.insert(out.end(), s.second.begin(), s.second.end());
  return out;
}

// A text font: info shape 0 plus the given glyphs.
inline Bytes TextFont(std::uint8_t above, std::uint8_t below,
                      std::vector<std::pair<unsigned, Bytes>> glyphs, std::uint8_t modes = 0) {
  glyphs.insert(glyphs.begin(), {0u, Info("test font", above, below, modes)});
  return ShapesFile(glyphs);
}

// Big font: signature, header length at 25, entry count at 27, range count at
// 29, ranges, then entries (number, length, 32-bit offset); definitions after.
// The first entry is the font information.
inline Bytes BigFontFile(const std::vector<std::pair<unsigned, unsigned>>& ranges,
                         const Bytes& info, const std::vector<std::pair<unsigned, Bytes>>& glyphs,
                         int unusedSlots = 0) {
  Bytes out;
  PutText(out, "AutoCAD-86 bigfont 1.0\r\n\x1A");
  std::size_t entries = 1 + glyphs.size() + static_cast<std::size_t>(unusedSlots);
  PutU16(out, 0);
  PutU16(out, static_cast<unsigned>(entries));
  PutU16(out, static_cast<unsigned>(ranges.size()));
  for (const auto& [a, b] : ranges) {
    PutU16(out, a);
    PutU16(out, b);
  }
  std::size_t offset = out.size() + 8 * entries;
  auto entry = [&](unsigned number, const Bytes& def) {
    PutU16(out, number);
    PutU16(out, static_cast<unsigned>(def.size()));
    PutU32(out, static_cast<unsigned>(offset));
    offset += def.size();
  };
  entry(0, info);
  // Unused slots sit between real entries.
  for (int i = 0; i < unusedSlots; ++i) {
    PutU16(out, 0);
    PutU16(out, 0);
    PutU32(out, 0);
  }
  for (auto it = glyphs.rbegin(); it != glyphs.rend(); ++it) entry(it->first, it->second);
  out.insert(out.end(), info.begin(), info.end());
  for (auto it = glyphs.rbegin(); it != glyphs.rend(); ++it) {
    out.insert(out.end(), it->second.begin(), it->second.end());
  }
  return out;
}

// Unifont: signature, 32-bit count at 25, info length at 29, info at 31, then
// (number, length, definition) for every glyph.
inline Bytes UnifontFile(const Bytes& info, const std::vector<std::pair<unsigned, Bytes>>& glyphs,
                         int countOverride = -1) {
  Bytes out;
  PutText(out, "AutoCAD-86 unifont 1.0\r\n\x1A");
  PutU32(out, countOverride >= 0 ? static_cast<unsigned>(countOverride)
                                 : static_cast<unsigned>(glyphs.size() + 1));
  PutU16(out, static_cast<unsigned>(info.size()));
  out.insert(out.end(), info.begin(), info.end());
  for (const auto& [n, d] : glyphs) {
    PutU16(out, n);
    PutU16(out, static_cast<unsigned>(d.size()));
    out.insert(out.end(), d.begin(), d.end());
  }
  return out;
}

inline Bytes UnifontInfo(const std::string& name, std::uint8_t above, std::uint8_t below) {
  Bytes d(name.begin(), name.end());
  d.push_back(0);
  d.push_back(above);
  d.push_back(below);
  d.push_back(0);  // modes
  d.push_back(1);  // encoding
  d.push_back(0);  // type
  d.push_back(0);
  return d;
}

// A folder under the system temporary folder, removed with its content.
class TempDir {
 public:
  TempDir() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/plotwright-shx-XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (::mkdtemp(buf.data())) path_ = buf.data();
    ClearFileCaches();
  }
  ~TempDir() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
    ClearFileCaches();
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& Path() const { return path_; }
  std::string Sub(const std::string& name) const {
    std::string p = path_ + "/" + name;
    std::filesystem::create_directories(p);
    return p;
  }
  std::string Write(const std::string& relative, const Bytes& bytes) const {
    std::string p = path_ + "/" + relative;
    std::filesystem::create_directories(std::filesystem::path(p).parent_path());
    std::ofstream f(p, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
    ClearFileCaches();
    return p;
  }

 private:
  std::string path_;
};

}  // namespace plotwright::shx_test
