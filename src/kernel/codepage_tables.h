// Byte-to-character tables of the single-byte Windows code pages that drawing
// text is decoded with directly (874 and 1250-1257).
#pragma once

namespace plotwright {

// The characters of bytes 0x80..0xFF (index byte - 0x80) of the code page, or
// nullptr when the code page has no table here. Undefined bytes map to 0.
const char16_t* SingleByteCodePageTable(int codePage);

}  // namespace plotwright
