// The page formats offered by the Options dialog and the command line: the
// item text shown to the user and the portrait size in millimetres.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace plotwright {

struct TsgPageFormat {
  std::string_view Item;  // text of the list item, exactly as shown
  double Width;           // portrait width, mm
  double Height;          // portrait height, mm
};

inline constexpr std::array<TsgPageFormat, 43> kPageFormats{{
    {"Letter 8.50 x 11 inch (215.9 x 279.4 mm)", 215.9, 279.4},
    {"Half Letter 5.5 x 8.5 inch (139.7 x 215.9 mm)", 139.7, 215.9},
    {"Legal 8.50 x 14 inch (215.9 x 355.6 mm)", 215.9, 355.6},
    {"Tabloid _ Ledger 11 x 17 inch (279.4 x 431.8 mm)", 279.4, 431.8},
    // The item says 190.5 but the page has always been 190 mm wide.
    {"Note 190.5 x 254 mm", 190.0, 254.0},
    {"Flsa 215.9 x 330.2 mm", 215.9, 330.2},
    {"A0 841 x 1189 mm (33.11 x 46.81 inch)", 841, 1189},
    {"A1 594 x 841 mm (23.39 x 33.11 inch)", 594, 841},
    {"A2 420 x 594 mm (16.54 x 23.39 inch)", 420, 594},
    {"A3 297 x 420 mm (11.69 x 16.54 inch)", 297, 420},
    {"A4 210 x 297 mm (8.27 x 11.69 inch)", 210, 297},
    {"A5 148 x 210 mm (5.83 x 8.27 inch)", 148, 210},
    {"A6 105 x 148 mm (4.13 x 5.83 inch)", 105, 148},
    {"A7 74 x 105 mm (2.91 x 4.13 inch)", 74, 105},
    {"B0 1000 x 1414 mm (39.37 x 55.67 inch)", 1000, 1414},
    {"B1 707 x 1000 mm (27.83 x 39.37 inch)", 707, 1000},
    {"B2 500 x 707 mm (19.69 x 27.83 inch)", 500, 707},
    {"B3 353 x 500 mm (13.90 x 19.69 inch)", 353, 500},
    {"B4 250 x 353 mm (9.84 x 13.90 inch)", 250, 353},
    {"B5 176 x 250 mm (6.93 x 9.84 inch)", 176, 250},
    {"B6 125 x 176 mm (4.92 x 6.93 inch)", 125, 176},
    {"C0 917 x 1297 mm (36 x 51.06 inch)", 917, 1297},
    {"C1 648 x 917 mm (25.60 x 36 inch)", 648, 917},
    {"C2 458 x 648 mm (18.03 x 25.51 inch)", 458, 648},
    {"C3 324 x 458 mm (12.75 x 18.03 inch)", 324, 458},
    {"C4 229 x 324 mm (9.02 x 12.76 inch) ", 229, 324},  // trailing blank is part of the item
    {"C5 162 x 229 mm (6.38 x 9.02 inch)", 162, 229},
    {"C6 114 x 162 mm (4.49 x 6.38 inch)", 114, 162},
    {"ANSI A 8.5 x 11 inch (215.9 x 279.4 mm)", 215.9, 279.4},
    {"ANSI B 11 x 17 inch (279.4 x 431.8 mm)", 279.4, 431.8},
    {"ANSI C 17 x 22 inch (431.8 x 558.8 mm)", 431.8, 558.8},
    {"ANSI D 22 x 34 inch (558.8 x 863.6 mm)", 558.8, 863.6},
    {"ANSI E 34 x 44 inch (863.6 x 1117.6 mm)", 863.6, 1117.6},
    {"ANSI F 28 x 40 inch (711.2 x 1016 mm)", 711.2, 1016},
    {"ANSI E1 44 x 68 inch (1117.6 x 1727.2 mm)", 1117.6, 1727.2},
    {"ARCH A 9 x 12 inch (228.6 x 304.8 mm)", 228.6, 304.8},
    {"ARCH B 12 x 18 inch (304.8 x 457.2 mm)", 304.8, 457.2},
    {"ARCH C 18 x 24 inch (457.2 x 609.6 mm)", 457.2, 609.6},
    {"ARCH D 24 x 36 inch (609.6 x 914.4 mm)", 609.6, 914.4},
    {"ARCH E 36 x 48 inch (914.4 x 1219.2 mm)", 914.4, 1219.2},
    {"ARCH E1 30 x 42 inch (762 x 1067 mm)", 762, 1067},
    {"ARCH E2 26 x 38 inch (660 x 965 mm)", 660, 965},
    {"ARCH E3 27 x 39 inch (686 x 991 mm)", 686, 991},
}};

// The format the desktop window selects at start: A4.
inline constexpr std::size_t kDefaultPageFormatIndex = 10;

// The leading name of a format: the words of its item before the first word
// that starts with a digit ("A4", "Half Letter", "ANSI E1", "Tabloid _ Ledger").
constexpr std::string_view PageFormatName(const TsgPageFormat& format) {
  std::string_view item = format.Item;
  std::size_t end = 0;
  std::size_t pos = 0;
  while (pos < item.size()) {
    std::size_t word_end = item.find(' ', pos);
    if (word_end == std::string_view::npos) word_end = item.size();
    if (word_end > pos && item[pos] >= '0' && item[pos] <= '9') break;
    end = word_end;
    pos = word_end + 1;
  }
  return item.substr(0, end);
}

}  // namespace plotwright
