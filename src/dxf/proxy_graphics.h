// Proxy graphics: the stream of drawing primitives that objects of unknown
// applications carry to say how they look. Both drawing readers hand those
// bytes to InterpretProxyGraphics, which turns every primitive into an
// ordinary entity (line, polyline, mesh, poly-polygon, text) and records the
// sub-entity properties (colour, layer, line type, ...) in force for it;
// AttachProxyEntities then applies them and gives the entities to the proxy.
//
// Input is untrusted: every read is checked against the bytes that remain,
// every count is checked against what those bytes can hold, and the run ends
// with a clear outcome instead of reading past the end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kernel/errors.h"
#include "model/entity.h"
#include "model/header_vars.h"

namespace plotwright {

class TsgDXFConverter;
class TsgDXFProxy;
class TsgDXFStyle;

// Raised by a proxy reader asked for bytes beyond its end.
class EProxyGraphicsError : public EsgError {
 public:
  using EsgError::EsgError;
};

// The byte-reader interface of the interpreter. Values are little-endian; a
// read or skip past the end raises EProxyGraphicsError (the interpreter ends
// its run on it), and Remaining bounds every count before anything is sized.
class TProxyReader {
 public:
  virtual ~TProxyReader() = default;
  virtual double ReadDouble() = 0;
  virtual std::int32_t ReadInt32() = 0;
  virtual std::uint16_t ReadInt16() = 0;
  virtual std::uint8_t ReadByte() = 0;
  // Remembers the position; BackToMark returns to it.
  virtual void Mark() = 0;
  virtual void BackToMark() = 0;
  virtual void Skip(std::size_t n) = 0;
  // Bytes between the position and the end: what every count is checked against.
  virtual std::size_t Remaining() const = 0;
};

// A proxy reader over bytes owned by the caller (the DXF proxy record, or a
// copy of a DWG object's graphics).
class TDXFProxyReader final : public TProxyReader {
 public:
  explicit TDXFProxyReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  double ReadDouble() override;
  std::int32_t ReadInt32() override;
  std::uint16_t ReadInt16() override;
  std::uint8_t ReadByte() override;
  void Mark() override { mark_ = pos_; }
  void BackToMark() override { pos_ = mark_; }
  void Skip(std::size_t n) override;
  std::size_t Remaining() const override { return bytes_.size() - pos_; }
  std::size_t Position() const { return pos_; }

 private:
  const std::uint8_t* Take(std::size_t n);
  std::span<const std::uint8_t> bytes_;
  std::size_t pos_ = 0;
  std::size_t mark_ = 0;
};

// Appends the bytes of one hexadecimal text chunk (a 310 group): two digits a
// byte, a pair that is no hexadecimal number gives 0, an odd last digit is
// ignored.
void AppendProxyHexChunk(std::string_view hex, std::vector<std::uint8_t>& bytes);

// The sub-entity properties in force when an entity was made.
struct TProxySubEntityProperties {
  std::int32_t LayerIndex = -1;
  std::int32_t LineTypeIndex = -1;  // -2 by block, -1 by layer
  std::int32_t ColorIndex = -1;
  std::int32_t LineWeight = 0;
  std::int32_t Marker = 0;
  double LineTypeScale = 0.0;
  std::int32_t PlotStyleType = 0;
  std::int32_t PlotStyleId = 0;
  // The font file a text primitive named, as stored (texts only).
  std::string FontFile;
};

// What the interpreter needs to know of the drawing.
struct TProxyGraphicsContext {
  // Code page of byte texts (the header's); nullptr: the system code page.
  const TsgDXFConverter* Database = nullptr;
  // Release of the file: from release 2007 on, byte texts that are valid
  // UTF-8 are read as UTF-8.
  FileVersion Version = acR2000;
};

// Where the entities go: both lists grow in step; the caller owns them.
struct TProxyGraphicsOutput {
  std::vector<TsgEntityPtr> Entities;
  std::vector<TProxySubEntityProperties> Properties;
};

enum class TProxyGraphicsOutcome : std::uint8_t {
  Complete,   // every primitive the stream announced was read
  Truncated,  // the bytes ended inside the stream
  Malformed,  // a size or count no stream can hold; the rest was dropped
};

struct TProxyGraphicsResult {
  TProxyGraphicsOutcome Outcome = TProxyGraphicsOutcome::Complete;
  std::int32_t Primitives = 0;  // primitives read (skipped ones included)
  std::int32_t Skipped = 0;     // primitives of unknown types, passed by their size
};

// Reads the stream from the reader's position and appends what it draws.
// Entities made before a failure are kept; nothing is thrown for bad data.
TProxyGraphicsResult InterpretProxyGraphics(TProxyReader& reader,
                                            const TProxyGraphicsContext& context,
                                            TProxyGraphicsOutput& output);

// How a reader applies the recorded properties.
struct TProxyAttachRules {
  // Each entity gets the proxy's line weight (DXF files).
  bool TakeLineWeight = false;
  // Each entity gets the proxy's visibility (DWG files).
  bool TakeVisibility = false;
  // The text style registered for a font file name, or nullptr.
  std::function<TsgDXFStyle*(std::string_view fontFile)> StyleByFont;
};

// Gives every entity the proxy's line-type scale, its recorded colour (the
// proxy's when the index is not positive), the layer at its recorded index
// (the proxy's when there is none), the line type at its recorded index
// (BYBLOCK, BYLAYER or the record at index + 2 of the LTYPE table), a text the
// style of its font, and moves the entities into the proxy in order.
void AttachProxyEntities(TsgDXFProxy& proxy, TsgDXFConverter& database,
                         TProxyGraphicsOutput& output, const TProxyAttachRules& rules);

}  // namespace plotwright
