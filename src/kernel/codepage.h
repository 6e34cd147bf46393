// Code pages of drawing text: the names a drawing header uses for them, and the
// conversion of text bytes in a code page to wide (UTF-16) text.
#pragma once

#include <string>
#include <string_view>

namespace plotwright {

// The code page number named by a $DWGCODEPAGE value ("ANSI_1252", "DOS850",
// "ISO8859-1", "BIG5", ...), or 0 when the name is not known.
int CodePageByName(std::string_view name);

// The single-byte code page of the process that stands for code page 0: 1252,
// unless the environment variable PLOTWRIGHT_CODEPAGE names another number.
int SystemAnsiCodePage();

// Drawing text bytes in `codePage` (0: the system ANSI code page) as UTF-16.
// Bytes a single-byte table leaves undefined give U+0000; a byte sequence the
// code page cannot decode gives U+FFFD; an unsupported code page gives "".
std::u16string DecodeText(std::string_view bytes, int codePage);

// The code page of a "\M+" big-font escape digit: 1 -> 932, 2 -> 950,
// 3 -> 949, 5 -> 936, anything else 0 (the system ANSI code page).
int BigFontCodePage(int digit);

// The character of a "\M+" escape: its two bytes, lead byte first, decoded in
// the code page of the digit; 0 when they decode to nothing.
char16_t DecodeBigFontChar(int digit, unsigned char lead, unsigned char trail);

}  // namespace plotwright
