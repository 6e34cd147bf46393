/*
 * Finds the code page number behind a header name and decodes text bytes in a code page to UTF-16.
 * DecodeText replaces 0 by the process default, uses a direct table for the upper 128 bytes where
 * there is one, and otherwise goes through iconv. The iconv handles are kept per thread, so
 * decoding takes no lock, and a handle is reset before each text because it may hold state from
 * the last one. The big-font functions turn an escape digit into a code page and send the two
 * bytes through DecodeText.
 */
#include "kernel/codepage.h"

#include <iconv.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "kernel/codepage_tables.h"

namespace plotwright {

namespace {

char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// The cast matters where char is signed: bytes from 0x80 up would be negative there and be trimmed
// as blanks.
bool IsBlank(char c) { return static_cast<unsigned char>(c) <= ' '; }

std::string_view TrimView(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

// A whole decimal number of at most 9 digits, or -1.
int WholeNumber(std::string_view s) {
  // Nine digits stay below 1,000,000,000, which fits an int.
  if (s.empty() || s.size() > 9) return -1;
  int value = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  // The end test refuses trailing text, as in "1252A". from_chars accepts a minus sign, so
  // negative numbers need their own test.
  if (ec != std::errc() || end != s.data() + s.size() || value < 0) return -1;
  return value;
}

bool ConsumePrefix(std::string_view& s, std::string_view prefix) {
  // The view stays untouched on a mismatch, so callers can try several prefixes in a row.
  if (s.substr(0, prefix.size()) != prefix) return false;
  s.remove_prefix(prefix.size());
  return true;
}

bool IsSeparator(char c) { return c == '-' || c == '_' || c == ' '; }

// The name iconv knows a Windows code page number by.
std::string IconvName(int codePage) {
  switch (codePage) {
    case 1200:
      return "UTF-16LE";
    case 1201:
      return "UTF-16BE";
    case 65001:
      return "UTF-8";
    case 20127:
      return "ASCII";
    case 10000:
      return "MACINTOSH";
    case 1361:
      return "JOHAB";
    case 950:
      return "BIG5";
    case 20932:
      return "EUC-JP";
    case 51949:
      return "EUC-KR";
    default:
      break;
  }
  // 28591 becomes ISO-8859-1 and 28606 becomes ISO-8859-16.
  if (codePage > 28590 && codePage <= 28606) return "ISO-8859-" + std::to_string(codePage - 28590);
  return "CP" + std::to_string(codePage);
}

// Open conversions of this thread, closed when the thread ends.
class IconvCache {
 public:
  ~IconvCache() {
    for (auto& entry : entries_) {
      if (entry.handle != kInvalid) iconv_close(entry.handle);
    }
  }

  // The conversion from `codePage` to UTF-16LE, or kInvalid when iconv lacks it.
  iconv_t Get(int codePage) {
    for (auto& entry : entries_) {
      if (entry.codePage == codePage) return entry.handle;
    }
    iconv_t handle = iconv_open("UTF-16LE", IconvName(codePage).c_str());
    // A failed open is stored as well, so a code page iconv lacks is asked for only once per
    // thread.
    entries_.push_back({codePage, handle});
    return handle;
  }

  static inline const iconv_t kInvalid = reinterpret_cast<iconv_t>(-1);

 private:
  struct Entry {
    int codePage;
    iconv_t handle;
  };
  std::vector<Entry> entries_;
};

std::u16string DecodeWithIconv(std::string_view bytes, int codePage) {
  thread_local IconvCache cache;
  iconv_t cd = cache.Get(codePage);
  if (cd == IconvCache::kInvalid) return {};
  iconv(cd, nullptr, nullptr, nullptr, nullptr);

  std::u16string result;
  // A starting size, not a limit: when it fills up, iconv reports E2BIG and the loop empties it
  // and goes on.
  std::vector<char> out(bytes.size() * 4 + 16);
  char* in = const_cast<char*>(bytes.data());
  size_t inLeft = bytes.size();
  auto flush = [&](const char* end) {
    // Joins two bytes, low one first, to match the UTF-16LE asked for: E9 00 gives U+00E9.
    for (const char* p = out.data(); p + 1 < end; p += 2) {
      result.push_back(static_cast<char16_t>(static_cast<unsigned char>(p[0]) |
                                             (static_cast<unsigned char>(p[1]) << 8)));
    }
  };
  while (inLeft > 0) {
    char* dst = out.data();
    size_t outLeft = out.size();
    size_t rc = iconv(cd, &in, &inLeft, &dst, &outLeft);
    flush(dst);
    if (rc != static_cast<size_t>(-1)) break;
    if (errno == E2BIG) continue;
    // An undecodable or cut-off sequence: mark it and go on with the next byte,
    // so one bad byte does not cost the whole text.
    result.push_back(u'\uFFFD');
    // A sequence cut off at the end of the input gets its one mark and ends the loop. Only an
    // invalid sequence goes on, past a single byte and with the shift state reset.
    if (errno != EILSEQ) break;
    ++in;
    --inLeft;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  // Some conversions keep a shift state to write out at the end.
  char* dst = out.data();
  size_t outLeft = out.size();
  iconv(cd, nullptr, nullptr, &dst, &outLeft);
  flush(dst);
  return result;
}

}  // namespace

int CodePageByName(std::string_view rawName) {
  std::string upper;
  for (char c : TrimView(rawName)) upper.push_back(Upper(c));
  std::string_view name = upper;

  // "ANSI_1252" gives 1252 and "DOS850" gives 850; a name with no plain number after the prefix
  // gives 0.
  if (ConsumePrefix(name, "ANSI") || ConsumePrefix(name, "DOS")) {
    if (!name.empty() && (name.front() == '-' || name.front() == '_')) name.remove_prefix(1);
    int number = WholeNumber(name);
    return number < 0 ? 0 : number;
  }
  if (ConsumePrefix(name, "ISO")) {
    if (!name.empty() && IsSeparator(name.front())) name.remove_prefix(1);
    if (!ConsumePrefix(name, "8859")) return 0;
    // The separator is required: "ISO8859-15" gives 28605, but "ISO885915" gives 0.
    if (name.empty() || !IsSeparator(name.front())) return 0;
    name.remove_prefix(1);
    int part = WholeNumber(name);
    return part <= 0 ? 0 : 28590 + part;
  }
  if (name == "JOHAB") return 1361;
  if (name == "GB2312") return 936;
  if (name == "KSC5601") return 949;
  if (name == "BIG5") return 950;
  if (name == "ASCII") return 20127;
  if (name == "UTF-16") return 1200;
  if (name == "MAC-ROMAN") return 10000;
  return 0;
}

int SystemAnsiCodePage() {
  // Read once, at the first call. Later changes to the environment have no effect.
  static const int codePage = [] {
    const char* env = std::getenv("PLOTWRIGHT_CODEPAGE");
    if (env == nullptr) return 1252;
    int number = WholeNumber(TrimView(env));
    return number > 0 ? number : 1252;
  }();
  return codePage;
}

std::u16string DecodeText(std::string_view bytes, int codePage) {
  if (codePage == 0) codePage = SystemAnsiCodePage();
  if (const char16_t* table = SingleByteCodePageTable(codePage)) {
    std::u16string result(bytes.size(), u'\0');
    for (size_t i = 0; i < bytes.size(); ++i) {
      auto b = static_cast<unsigned char>(bytes[i]);
      result[i] = b < 0x80 ? static_cast<char16_t>(b) : table[b - 0x80];
    }
    if (!result.empty() || bytes.empty()) return result;
  }
  if (bytes.empty()) return {};
  return DecodeWithIconv(bytes, codePage);
}

int BigFontCodePage(int digit) {
  switch (digit) {
    case 1:
      return 932;
    case 2:
      return 950;
    case 3:
      return 949;
    case 5:
      return 936;
    default:
      return 0;
  }
}

char16_t DecodeBigFontChar(int digit, unsigned char lead, unsigned char trail) {
  const char pair[2] = {static_cast<char>(lead), static_cast<char>(trail)};
  std::u16string text = DecodeText(std::string_view(pair, 2), BigFontCodePage(digit));
  // Only the first character counts. An unlisted digit may select a single-byte page, where the
  // two bytes decode to two characters and the second is dropped.
  return text.empty() ? u'\0' : text.front();
}

}  // namespace plotwright
