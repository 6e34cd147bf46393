/*
 * Turns the version tag that opens a DWG file into a release, and a release into its display name.
 * The tag is cut to six bytes and sorted by its four-byte prefix; the last two digits then pick
 * the release. A tag that matches nothing leaves through Refuse, which throws EdwgError and does
 * not return, so callers get either a usable release or an exception.
 */
#include "dwg/dwg_version.h"

#include <string>

#include "dwg/dwg_errors.h"

namespace plotwright {

namespace {

[[noreturn]] void Refuse(bool old, std::string_view tag) {
  std::string message = old ? "Unsupported old DWG version ID:" : "Unsupported new DWG version ID:";
  message += " \"";
  // Tags come from the file: only printable bytes are shown.
  for (char ch : tag) message += (ch >= 0x20 && ch < 0x7F) ? ch : '?';
  message += '"';
  throw EdwgError(message);
}

}  // namespace

FileVersion DwgVersionFromTag(std::string_view tag) {
  if (tag.size() > 6) tag = tag.substr(0, 6);
  const bool ac10 = tag.size() >= 4 && tag.substr(0, 4) == "AC10";
  const bool ac2 = tag.size() >= 4 && tag.substr(0, 4) == "AC2.";
  // Release 1 files ("AC1.2", "AC1.40", "AC1.50") go to the legacy reader,
  // which decides what it can read.
  const bool ac1 = tag.size() >= 4 && tag.substr(0, 4) == "AC1.";
  if (ac1) return acR09;
  if (!ac10 && !ac2) Refuse(true, tag);
  if (tag.size() < 6) Refuse(true, tag);
  // The low four bits of an ASCII digit are its value, so "AC1015" gives 10 * 1 + 5 = 15. A zero
  // byte also counts as 0.
  const int value = 10 * (static_cast<unsigned char>(tag[4]) & 0x0F) +
                    (static_cast<unsigned char>(tag[5]) & 0x0F);
  if (ac2) {
    if (value == 10 || value == 21 || value == 22 || value == 0) {
      // "AC2.0" padded with a zero byte reads as value 0.
      if (value != 0 || tag[4] == '0') return acR09;
    }
    Refuse(true, tag);
  }
  switch (value) {
    case 1:
    case 2:
    case 3:
    case 4:
      return acR09;
    case 6:
      return acR10;
    case 9:
      return acR12;
    case 12:
      return acR13;
    case 13:
    case 14:
      return acR14;
    case 15:
      return acR2000;
    case 18:
      return acR2004;
    case 21:
      return acR2007;
    case 24:
      return acR2010;
    case 27:
      return acR2013;
    case 32:
      return acR2018;
    // Refuse is [[noreturn]], so this case does not run on into default.
    case 0:
      Refuse(true, tag);
    default:
      Refuse(false, tag);
  }
}

std::string_view FileVersionName(FileVersion version) {
  static constexpr std::string_view kNames[] = {"acR09",   "acR10",   "acR11",   "acR12",
                                                "acR13",   "acR14",   "acR2000", "acR2004",
                                                "acR2007", "acR2010", "acR2013", "acR2018"};
  // The names must stand in the order of the enumeration. A value outside it, even a negative one
  // turned huge by the cast, fails the size test.
  const auto i = static_cast<std::size_t>(version);
  return i < std::size(kNames) ? kNames[i] : std::string_view();
}

}  // namespace plotwright
