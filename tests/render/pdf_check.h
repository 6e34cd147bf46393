// Independent readers of the PDFs the writer produces: cross-reference check,
// stream extraction and the qpdf structure check.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace plotwright::testing {

// Unpacks the zlib data in chunks of 4096 bytes, appending just the part of the chunk that inflate
// filled. Cut-off input ends the loop too: once inflate can make no more progress it returns
// Z_BUF_ERROR instead of Z_OK, and the check for Z_STREAM_END then reports it.
inline std::string Inflate(std::string_view packed) {
  z_stream zs{};
  EXPECT_EQ(inflateInit(&zs), Z_OK);
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
  zs.avail_in = static_cast<uInt>(packed.size());
  std::string out;
  char chunk[4096];
  int rc = Z_OK;
  do {
    zs.next_out = reinterpret_cast<Bytef*>(chunk);
    zs.avail_out = sizeof(chunk);
    rc = inflate(&zs, Z_NO_FLUSH);
    out.append(chunk, sizeof(chunk) - zs.avail_out);
  } while (rc == Z_OK);
  EXPECT_EQ(rc, Z_STREAM_END) << "stream is not complete zlib data";
  inflateEnd(&zs);
  return out;
}

// Yields -1 when there is no number at pos, because from_chars leaves v untouched on failure. It
// skips no spaces, so pos must be at the first digit; leading zeros are fine, so 0000000123 reads
// as 123.
inline long long NumberAt(const std::string& s, std::size_t pos) {
  long long v = -1;
  std::from_chars(s.data() + pos, s.data() + s.size(), v);
  return v;
}

// Checks that startxref points at "xref", that entry i points at "i 0 obj" and
// that the trailer's size matches. Returns an empty string when all hold.
inline std::string CheckCrossReference(const std::string& pdf) {
  const std::size_t sx = pdf.rfind("startxref\r\n");
  if (sx == std::string::npos) return "no startxref";
  if (!pdf.ends_with("%%EOF")) return "no %%EOF at the end";
  // The keyword and its line end take 11 bytes, so the offset starts right behind them.
  const long long xref = NumberAt(pdf, sx + 11);
  if (xref < 0 || pdf.compare(static_cast<std::size_t>(xref), 6, "xref\r\n") != 0) {
    return "startxref does not point at xref";
  }
  std::size_t pos = static_cast<std::size_t>(xref) + 6;
  if (pdf.compare(pos, 2, "0 ") != 0) return "no subsection line";
  const long long count = NumberAt(pdf, pos + 2);
  pos = pdf.find("\r\n", pos) + 2;
  if (pdf.compare(pos, 20, "0000000000 65535 f\r\n") != 0) return "bad free entry";
  pos += 20;
  // Entries are exactly 20 bytes: ten digits of offset and ten bytes of generation, type and line
  // end. The count includes the free entry 0, hence the start at 1, and after the loop pos stands
  // at the trailer.
  for (long long i = 1; i < count; ++i, pos += 20) {
    if (pdf.compare(pos + 10, 10, " 00000 n\r\n") != 0) return "bad entry " + std::to_string(i);
    const long long off = NumberAt(pdf, pos);
    const std::string header = std::to_string(i) + " 0 obj\r\n";
    if (off < 0 || pdf.compare(static_cast<std::size_t>(off), header.size(), header) != 0) {
      return "entry " + std::to_string(i) + " does not point at its object";
    }
  }
  const std::string size = "trailer\r\n<< /Size " + std::to_string(count) + "\r\n";
  if (pdf.compare(pos, size.size(), size) != 0) return "trailer size differs from the table";
  return {};
}

// The decompressed data of every stream, in file order.
inline std::vector<std::string> Streams(const std::string& pdf) {
  std::vector<std::string> result;
  const std::string key = "/Filter /FlateDecode /Length ";
  for (std::size_t pos = pdf.find(key); pos != std::string::npos; pos = pdf.find(key, pos + 1)) {
    const long long length = NumberAt(pdf, pos + key.size());
    // The search text is 12 bytes long, so data is the first byte after the stream line. The
    // search starts at pos to find the end of this dictionary and not of an earlier one.
    const std::size_t data = pdf.find(">>\r\nstream\r\n", pos) + 12;
    EXPECT_EQ(pdf.compare(data + static_cast<std::size_t>(length), 11, "\r\nendstream"), 0)
        << "stream length does not end at endstream";
    result.push_back(Inflate(std::string_view(pdf).substr(data, static_cast<std::size_t>(length))));
  }
  return result;
}

// Splits at CR LF pairs; a lone CR or LF stays inside its line. A last line without a line end is
// kept, and a final CR LF adds no empty line after it.
inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find("\r\n", start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

// Binary mode keeps the bytes unchanged, which offsets into the text depend on. A file that cannot
// be opened reads as an empty string.
inline std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// qpdf's structure check, when qpdf is installed.
inline void ExpectQpdfAccepts(const std::string& pdf) {
#ifdef PLOTWRIGHT_QPDF
  // A writable array, since mkstemps replaces the six X in place; its second argument, 4, is the
  // length of ".pdf" behind them.
  char name[] = "/tmp/plotwright-render-XXXXXX.pdf";
  const int fd = mkstemps(name, 4);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, pdf.data(), pdf.size()), static_cast<ssize_t>(pdf.size()));
  close(fd);
  const std::string cmd = std::string(PLOTWRIGHT_QPDF) + " --check " + name + " >/dev/null 2>&1";
  const int status = std::system(cmd.c_str());
  EXPECT_EQ(status, 0) << "qpdf --check rejects the file";
  std::filesystem::remove(name);
#else
  (void)pdf;
#endif
}

// Both checks, for every PDF a test writes.
inline void ExpectSoundPdf(const std::string& pdf) {
  EXPECT_EQ(CheckCrossReference(pdf), "");
  ExpectQpdfAccepts(pdf);
}

}  // namespace plotwright::testing
