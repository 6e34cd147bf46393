// Loading a DXF drawing (text or binary) into a drawing database.
#pragma once

#include <atomic>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace plotwright {

class TsgDXFConverter;

// What a load leaves besides the drawing.
struct TdxfLoadResult {
  bool Binary = false;
  // 999 comments of the file, upper-cased, in file order.
  std::vector<std::string> Comments;
  std::string FirstComment() const { return Comments.empty() ? std::string() : Comments.front(); }
  std::string LastComment() const { return Comments.empty() ? std::string() : Comments.back(); }
};

// The comment line the system's own DXF export writes first (upper-cased, as
// comments are kept).
inline constexpr const char* kOwnDxfSignature = "PLOTWRIGHT DXF";

// Reads a whole DXF file from memory into the database, replacing what it
// held: BeginLoad, the sections, EndLoad, the post-load steps,
// ResolveReferences, LoadAll and SortDrawOrder. Failures raise EdxfError with
// the line number and value where reading stopped; the database is then left
// consistent (EndLoad and SortDrawOrder have run) with what was read.
// `stop`, when given, ends the load early (the drawing keeps what was read).
TdxfLoadResult LoadDxfFromMemory(TsgDXFConverter& converter, std::vector<char> bytes,
                                 const std::atomic<bool>* stop = nullptr);

// The same from bytes the caller keeps: they are copied once into the
// reader's buffer.
TdxfLoadResult LoadDxfFromMemory(TsgDXFConverter& converter, std::span<const std::uint8_t> bytes,
                                 const std::atomic<bool>* stop = nullptr);

// The same from a file; an unreadable file raises EdxfError.
TdxfLoadResult LoadDxfFromFile(TsgDXFConverter& converter, const std::string& path,
                               const std::atomic<bool>* stop = nullptr);

}  // namespace plotwright
