// Reader of the byte-record DWG files of releases 2.10 to 11 (tags AC2.10 to
// AC1006), and of the inline files of the first releases (AC1.2 to AC2.0).
// A fixed header locates an entities section, a blocks section and tables of
// fixed-size records; every entity record carries its own length, so a
// record that cannot be decoded is stepped over.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "dwg/dwg_load_context.h"
#include "dwg/legacy/legacy_cursor.h"
#include "model/header_vars.h"

namespace plotwright {

class TsgCADExtendedData;
class TsgDXFBlock;
class TsgDXFDimensionStyle;
class TsgDXFEntity;
class TsgDXFInsert;
class TsgDXFLayer;
class TsgDXFLineType;
class TsgDXFPolyline;
class TsgDXFStyle;
class TsgDXFVport;

// The byte layout of a file, decided from its version tag.
enum class TdwgLegacyLayout : std::uint8_t {
  Inline,   // AC1.x, AC2.0: entity records without lengths, no tables
  Records,  // AC2.10 and later: sections and tables located by the header
};

// Entity type codes of the record files.
enum TdwgLegacyType : std::uint8_t {
  ltLine = 1,
  ltPoint = 2,
  ltCircle = 3,
  ltShape = 4,
  ltRepeat = 5,
  ltEndRepeat = 6,
  ltText = 7,
  ltArc = 8,
  ltTrace = 9,
  ltLoad = 10,
  ltSolid = 11,
  ltBlock = 12,
  ltEndBlock = 13,
  ltInsert = 14,
  ltAttdef = 15,
  ltAttrib = 16,
  ltSeqend = 17,
  ltJump = 18,  // the record continues at another address
  ltPolyline = 19,
  ltVertex = 20,
  ltLine3D = 21,
  ltFace3D = 22,
  ltDimension = 23,
  ltViewport = 24,
};

// A table descriptor of the header: record size, count, file offset.
struct TdwgLegacyTable {
  std::uint16_t Size = 0;
  std::uint32_t Count = 0;
  std::uint32_t Offset = 0;
};

// The common part of an entity record.
struct TdwgLegacyCommon {
  std::uint8_t Type = 0;
  std::uint8_t Flags = 0;  // F
  std::uint8_t Extra = 0;  // E
  std::uint16_t Options = 0;
  std::int32_t Layer = -1;
  std::int32_t Color = -1;     // -1: by layer
  std::int32_t LineType = -1;  // -1: none given
  bool HasElevation = false;
  double Elevation = 0.0;
  double Thickness = 0.0;
  std::uint64_t Handle = 0;
  std::int32_t Layout = -1;  // -1: the current container
  std::uint64_t ExtendedBegin = 0, ExtendedSize = 0;

  bool Option(int bit) const { return (Options >> bit) & 1u; }
};

class Tdwg11Reader {
 public:
  Tdwg11Reader(TdwgLoadContext& ctx, TdwgLegacyLayout layout);
  virtual ~Tdwg11Reader();
  Tdwg11Reader(const Tdwg11Reader&) = delete;
  Tdwg11Reader& operator=(const Tdwg11Reader&) = delete;

  // Step 1: the fixed header. Raises EdwgError / EReadError when the file
  // is too short for it or its sections lie outside the file.
  void ReadHeader();
  // Steps 2 to 8: tables, blocks, entities, layouts, the active view.
  void ReadContents();

  // Highest number of nested REPEAT groups followed; deeper ones are flat.
  static constexpr int kMaxRepeatDepth = 16;

 protected:
  // Size of a table record's name field, and of a line-type index.
  virtual int NameSize() const { return 32; }
  virtual int LineTypeIndexSize() const { return 1; }

 private:
  // Header variables (legacy_header.cpp).
  void ReadHeaderVariables(std::uint64_t limit);
  void ReadInlineHeaderVariables();
  void ResolveHeaderReferences();
  // Dimension variables of a style record whose values start at base.
  static void ReadDimStyleValues(TdwgLegacyCursor& c, std::uint64_t base, TsgDimStyle& d);

  // Tables (legacy_tables.cpp).
  void ReadBlockRecords();
  void ReadLineTypes();
  void ReadLayers();
  void ReadStyles();
  void ReadViewportRecords();
  void ReadAppIds();
  void ReadDimStyles();
  TsgDXFBlock* AddBlock(const std::string& name, std::uint32_t flags);

  // Sections (tdwg11_reader.cpp).
  void ReadSection(std::uint64_t begin, std::uint64_t end, bool blocks);
  // The address a jump record sends reading to, as a window of the file;
  // false when it lies in no section.
  bool JumpWindow(std::uint32_t address, bool blocks, std::uint64_t& begin, std::uint64_t& end,
                  std::uint64_t& target) const;
  void ReadInlineEntities();
  void FinishLayouts();
  TsgDXFBlock* LayoutBlock(int index);

  // Entity records (legacy_entities.cpp).
  void ReadRecord(TdwgLegacyCursor& c, std::uint64_t sectionStart, bool blocks);
  void ReadCommon(TdwgLegacyCursor& c, TdwgLegacyCommon& e);
  void ReadEntityData(TdwgLegacyCursor& c, TdwgLegacyCommon& e, std::uint64_t recordOffset,
                      bool blocks);
  bool ReadInlineRecord(TdwgLegacyCursor& c);
  void ApplyCommon(TsgDXFEntity& entity, const TdwgLegacyCommon& e);
  // Places an entity in the current container (or the layout it names);
  // answers the placed object, nullptr when it was refused and freed.
  TsgDXFEntity* Place(std::unique_ptr<TsgDXFEntity> entity, const TdwgLegacyCommon& e);
  TsgDXFEntity* Container(const TdwgLegacyCommon& e);
  void EndSequences();
  void BeginRepeat();
  void EndRepeat(int columns, int rows, double colSpacing, double rowSpacing);
  void ReadViewportData(TdwgLegacyCursor& c, const TdwgLegacyCommon& e);
  // The record's extended data as typed items; the application of a 1001
  // item is named from the application-id table.
  void ReadExtendedData(const TdwgLegacyCommon& e, TsgCADExtendedData& data) const;
  TsgDXFDimensionStyle* DimStyleAt(std::int32_t index) const;
  // True for a point whose z comes from the elevation (2-D form).
  bool PlanarPoints(const TdwgLegacyCommon& e) const;
  TFPoint Point(TdwgLegacyCursor& c, const TdwgLegacyCommon& e, bool threeD);
  TsgDXFLayer* LayerAt(std::int32_t index);
  TsgDXFStyle* StyleAt(std::int32_t index) const;
  TsgDXFBlock* BlockAt(std::int32_t index) const;

  void ReportProgress(std::uint64_t done);

 protected:
  TdwgLoadContext& ctx_;
  TsgDXFConverter& conv_;
  std::span<const std::uint8_t> file_;
  FileVersion version_;
  TdwgLegacyLayout layout_;

 private:
  std::uint64_t entitiesBegin_ = 0, entitiesEnd_ = 0;
  std::uint64_t blocksBegin_ = 0, blocksEnd_ = 0;
  // Records moved out of place live here, reached through jump records.
  std::uint64_t extraBegin_ = 0, extraEnd_ = 0;
  // Set by a jump record: the raw address reading continues at.
  bool jumpPending_ = false;
  std::uint32_t jumpAddress_ = 0;
  // Header references by table index, resolved once the tables are read.
  std::int32_t headerLayer_ = -1, headerStyle_ = -1, headerLineType_ = -1;
  std::uint32_t inlineCount_ = 0;
  TdwgLegacyTable blockTable_, layerTable_, styleTable_, lineTypeTable_, viewTable_;
  TdwgLegacyTable ucsTable_, vportTable_, appIdTable_, dimStyleTable_;
  std::uint64_t totalBytes_ = 0, doneBytes_ = 0;

  std::vector<TsgDXFLayer*> layers_;
  std::vector<TsgDXFLineType*> lineTypes_;
  std::vector<TsgDXFStyle*> styles_;
  std::vector<TsgDXFBlock*> blocks_;
  std::vector<std::string> appNames_;
  std::vector<TsgDXFDimensionStyle*> dimStyles_;
  // Offset in the blocks section of each block's BLOCK record -> block.
  std::unordered_map<std::uint32_t, TsgDXFBlock*> blockByOffset_;
  std::unordered_map<std::string, TsgDXFBlock*> inlineBlocks_;
  std::vector<TsgDXFBlock*> layoutBlocks_;
  TsgDXFVport* activeVport_ = nullptr;

  // Where entities go: a block while reading one, else the layout block.
  TsgDXFEntity* current_ = nullptr;
  bool inBlocks_ = false;
  TsgDXFPolyline* polyline_ = nullptr;
  TsgDXFInsert* insert_ = nullptr;
  struct Repeat {
    TsgDXFEntity* Saved;
    TsgDXFBlock* Block;
  };
  std::vector<Repeat> repeats_;
  int anonymousCount_ = 0;
  int failedRecords_ = 0;
};

}  // namespace plotwright
