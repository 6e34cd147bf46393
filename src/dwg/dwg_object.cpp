/*
 * Reads what DWG objects and entities have in common and then connects them in the model. ReadData
 * follows the order of the record: common fields, the reader's own fields, then handles, which are
 * only stored. Link works on those stored handles: it finds the owner, loads the children and, for
 * entities, sets layer, line type and colour. Data, texts and handles have the cursors C, StrC and
 * HdlC from release 2007; before that C serves all three, and BeginHandles moves it to the
 * handles. Owned holds the model object until a container takes it, while Model goes on pointing
 * to it.
 */
#include "dwg/dwg_object.h"

#include "dwg/dwg_errors.h"
#include "dwg/dwg_reader.h"
#include "model/blocks.h"
#include "model/converter.h"
#include "model/extended_data.h"
#include "model/tables.h"

namespace plotwright {

TdwgObject::TdwgObject(TdwgReader& reader) : R(reader), S(reader.S), V(reader.V) {}

TdwgObject::~TdwgObject() {
  // Owned is still set only if no container took the object; it is then handed to the reader
  // instead of being destroyed here.
  if (Owned) R.Bury(std::move(Owned));
}

void TdwgObject::ReplaceModel(TsgEntityPtr object) {
  // The new object gets the handle before anyone is told of it, and the old one is kept alive
  // until the reader's entry for Index points to the new one. The argument must not be null.
  object->SetHandle(Handle);
  TsgEntityPtr old = std::move(Owned);
  Own(std::move(object));
  R.Conv.EntityCreated(Model);
  R.RebindObject(Index, Model);
  R.Bury(std::move(old));
}

std::string TdwgObject::Text() {
  // Before release 2007 a text lies among the data and moves C; from then on it comes from the
  // string stream and C stays put. An object without that stream yields empty texts.
  if (V < acR2007) return S.ReadTV(C);
  if (!HasStrings) return {};
  return R.ToAnsi(S.ReadTU(StrC));
}

// The top byte of the value selects the kind: 0xC2FF8000 is the true colour FF8000, 0xC3000005 is
// index 5, 0xC1 gives index 0 (BYBLOCK) and anything else 256 (BYLAYER). Both texts must be read
// when flagged, even the one that is dropped, to keep the cursor in step.
TsgColorCAD TdwgObject::CMC() {
  const auto v = static_cast<std::uint32_t>(BL());
  const int flags = RC();
  std::string book;
  if (flags & 1) Text();
  if (flags & 2) book = Text();
  TsgColorCAD color;
  switch (v >> 24) {
    case 0xC1:
      color = TsgColorCAD::FromIndex(0);
      break;
    case 0xC2:
      color = DwgTrueColor(v & 0xFFFFFF);
      break;
    case 0xC3:
      color = TsgColorCAD::FromIndex(static_cast<std::int32_t>(v & 0xFFFFFF));
      break;
    default:
      color = TsgColorCAD::FromIndex(256);
      break;
  }
  color.SetBookName(book);
  return color;
}

TsgColorCAD TdwgObject::Color() {
  const std::int32_t f = BS();
  // From release 2004 the high bits are flags: 5 is plain index 5, 0 announces a full CMC, and
  // 0x2005 is index 5 with one more BL to step over. With 0x8000 set and 0x4000 clear a true
  // colour follows and replaces the index.
  if (V < acR2004 || (f >= 1 && f <= 4095)) return TsgColorCAD::FromIndex(f);
  if (f == 0) return CMC();
  TsgColorCAD color = TsgColorCAD::FromIndex(f & 0xFFF);
  if ((f & 0x8000) && !(f & 0x4000)) color = DwgTrueColor(static_cast<std::uint32_t>(BL()));
  if (f & 0x2000) BL();
  return color;
}

TdwgHandleRef TdwgObject::H() {
  // The object's own handle is passed along because DWG references can be stored as offsets from
  // it.
  if (V >= acR2007) return S.ReadHandle(HdlC, Handle);
  return S.ReadHandle(C, Handle);
}

void TdwgObject::BeginHandles() {
  if (V >= acR2007) return;
  // The handles start where the announced data size ends; fields this reader
  // does not know are stepped over that way.
  if (DataBits > 0 && DataBits <= ObjEnd - ObjStart) C = ObjStart + DataBits;
}

bool TdwgObject::HandlesLeft() const {
  const TdwgCursor c = V >= acR2007 ? HdlC : C;
  // The shortest handle takes one byte, so fewer than 8 bits cannot hold another.
  return c + 8 <= ObjEnd;
}

void TdwgObject::ReadObjectCommon() {
  if (V < acR2000) DataBits = static_cast<std::uint32_t>(RL());
  ReactorCount = BL();
  // The bit is inverted: 1 means that the extension dictionary's handle is left out.
  if (V >= acR2004) HasXDict = B() == 0;
  if (V >= acR2013) B();
}

void TdwgObject::ReadCommonHandles() {
  // The order is fixed by the format, and ReadOwnHandles continues right after these.
  OwnerHandle = HV();
  for (std::int32_t i = 0; i < ReactorCount; ++i) Reactors.push_back(HV());
  if (HasXDict) XDict = HV();
}

void TdwgObject::ReadData() {
  ReadObjectCommon();
  ReadFields();
  BeginHandles();
  ReadCommonHandles();
  ReadOwnHandles();
}

void TdwgObject::ReadExtendedData() {
  for (;;) {
    // Blocks follow each other until one has size 0. The unsigned cast keeps sizes above 32767
    // from turning negative.
    const auto n = static_cast<std::uint16_t>(BS());
    if (n == 0) return;
    const std::uint64_t app = S.ReadHandle(C, Handle).Handle;
    const TdwgCursor end = C + std::uint64_t{n} * 8;
    // The whole block must lie within the data before any of it is decoded.
    S.Require(C, std::uint64_t{n} * 8);
    if (WantsExtendedData() && app != 0 && app == R.AcadAppHandle) {
      TsgCADExtendedData data;
      data.AddInt64(1001, static_cast<std::int64_t>(app));
      while (C + 8 <= end) {
        // The codes in the file are group codes less 1000: 0 is stored as 1000, 40 as 1040.
        const int code = RC();
        switch (code) {
          case 0: {
            std::string text;
            if (V >= acR2007) {
              const auto len = static_cast<std::uint16_t>(RS());
              std::u16string wide(len, u'\0');
              S.Require(C, std::uint64_t{len} * 16);
              for (auto& ch : wide) ch = static_cast<char16_t>(RS());
              text = R.ToAnsi(wide);
            } else if (V >= acR2000) {
              text = S.ReadTVWithCodePage(C);
            } else {
              const int len = RC();
              RS();
              text.resize(static_cast<std::size_t>(len));
              S.ReadBytes(C, text.data(), text.size());
            }
            data.AddString(1000, text);
            break;
          }
          case 2:
            data.AddByte(1002, RC());
            break;
          case 3:
          case 5: {
            std::uint64_t v = 0;
            // The eight bytes come with the highest first.
            for (int i = 0; i < 8; ++i) v = (v << 8) | RC();
            data.AddInt64(static_cast<std::uint16_t>(1000 + code), static_cast<std::int64_t>(v));
            break;
          }
          case 4: {
            const int len = RC();
            std::string bytes(static_cast<std::size_t>(len), '\0');
            S.ReadBytes(C, bytes.data(), bytes.size());
            data.AddBinary(1004, bytes);
            break;
          }
          case 10:
          case 11:
          case 12:
          case 13:
            data.AddPoint(static_cast<std::uint16_t>(1000 + code), P3RD());
            break;
          case 40:
          case 41:
          case 42:
            data.AddDouble(static_cast<std::uint16_t>(1000 + code), RD());
            break;
          case 70:
            data.AddInt16(1070, RS());
            break;
          case 71:
            data.AddInt(1071, RL());
            break;
          default:
            if (code >= 60 && code <= 69) {
              data.AddInt16(static_cast<std::uint16_t>(1000 + code), RS());
            }
            // Any other code is its own byte only.
            break;
        }
      }
      // The first entry is the application itself, so data is worth keeping only when something
      // follows it.
      if (data.Count() > 1) AddExtendedData(data);
    }
    // Whether the block was skipped, decoded in part or in full, the next one starts at its
    // announced end.
    C = end;
  }
}

void TdwgObject::ResolveOwner() { OwnerModel = R.ObjectByHandle(OwnerHandle); }

void TdwgObject::Link() {
  ResolveOwner();
  LoadChildren();
}

void TdwgObject::LoadChildren() {
  // A first and last handle describe a chain of entities; otherwise the children are listed one by
  // one.
  if (FirstOwned != 0 || LastOwned != 0)
    LoadChildrenLinked();
  else
    LoadChildrenListed();
}

void TdwgObject::LoadChildrenListed() {
  for (std::size_t i = 0; i < OwnedHandles.size(); ++i) {
    if (R.StopLoading()) return;
    // A child that cannot be loaded is passed over, but the others keep their position i, on which
    // TdwgDictionary relies to find their names.
    if (TsgDXFEntity* child = R.ObjectByHandle(OwnedHandles[i]))
      ChildLoaded(static_cast<int>(i), child);
  }
}

// Follows the chain from FirstOwned to LastOwned. It also ends at a handle missing from the map,
// at a next of 0, at an object naming itself as next, or when loading is stopped.
void TdwgObject::LoadChildrenLinked() {
  std::uint64_t handle = FirstOwned;
  while (handle != 0 && !R.StopLoading()) {
    int index = R.IndexOfHandle(handle);
    if (index < 0) return;
    if (R.IsLoaded(index)) {
      // Loaded already through a reference: go on with the next object of
      // the map that is not loaded yet.
      if (handle == LastOwned) return;
      index = R.NextUnloaded(index);
      if (index < 0) return;
      handle = R.HandleAt(index);
    }
    std::uint64_t next = 0;
    TsgDXFEntity* child = R.LoadObject(index, false, &next);
    if (child != nullptr) ChildLoaded(-1, child);
    if (handle == LastOwned) return;
    if (next == 0 || next == handle) return;
    handle = next;
  }
}

bool TdwgObject::AddToOwner(TsgDXFEntity* container) {
  if (!Owned) return false;
  // Add clears Owned if the container accepts the object, so true means that ownership has passed
  // on.
  container->Add(Owned);
  return !Owned;
}

// ---------------------------------------------------------------------------

void TdwgEntity::ReadData() {
  if (B() == 1) {
    const std::uint64_t bytes = V < acR2010 ? static_cast<std::uint32_t>(RL()) : S.ReadBLL(C);
    // The remaining bytes are compared instead of multiplying the size by 8, which could overflow
    // for a huge size. The check must come before C is moved.
    if (bytes > (ObjEnd - C) / 8) TdwgBitStream::RaisePastEnd();
    PreviewStart = C;
    PreviewBytes = bytes;
    C += bytes * 8;
  }
  if (V < acR2000) DataBits = static_cast<std::uint32_t>(RL());
  EntityMode = BB();
  ReactorCount = BL();
  if (V <= acR14) ByLayerLType = B() == 1;
  if (V >= acR2004) {
    // From release 2004 entities are not linked to their neighbours; the bit
    // says whether the extension dictionary's handle is left out.
    HasXDict = B() == 0;
    NoLinks = true;
  } else {
    NoLinks = B() == 1;
    // Before release 2004 there is no bit for this, and the handle is always read.
    HasXDict = true;
  }
  if (V >= acR2013) B();
  const TsgColorCAD color = S.ReadENC(C, ColorFlags);
  // A colour already set to something other than an index is kept; the value was read anyway to
  // move C on.
  if (ColorValue.IsIndex()) ColorValue = color;
  LTypeScale = BD();
  // In these two-bit flags 3 means that a handle follows below; for the line type, Link settles
  // the other values by name.
  if (V >= acR2000) LTypeFlags = BB();
  if (V >= acR2007) {
    MaterialFlags = BB();
    RC();
  }
  if (V >= acR2000) PlotStyleFlags = BB();
  int visualStyles[3] = {0, 0, 0};
  if (V >= acR2010) {
    for (int& v : visualStyles) v = B();
  }
  Visible = BS() != 1;
  if (V >= acR2000) LineWeight = DwgLineWeight(RC());
  ReadEntityData();
  BeginHandles();
  // Only mode 0 stores an owner; ResolveOwner takes the paper block for 1 and the model block for
  // 2.
  if (EntityMode == 0) OwnerHandle = HV();
  for (std::int32_t i = 0; i < ReactorCount; ++i) Reactors.push_back(HV());
  if (HasXDict) XDict = HV();
  if (V <= acR14) {
    // Up to release 14 layer and line type come before the neighbour links, from 2000 after the
    // colour handle, hence the two places.
    LayerHandle = HV();
    if (!ByLayerLType) {
      LTypeHandle = HV();
      HasLTypeHandle = true;
    }
  }
  if (!NoLinks) {
    HV();  // previous entity
    NextEntity = HV();
  } else {
    // Without links the next handle value stands in for the next entity, 1F4 after 1F3.
    NextEntity = Handle + 1;
  }
  if (ColorFlags & 0x4000) ColorHandle = HV();
  if (V >= acR2000) {
    LayerHandle = HV();
    if (LTypeFlags == 3) {
      LTypeHandle = HV();
      HasLTypeHandle = true;
    }
  }
  if (PlotStyleFlags == 3) HV();
  if (MaterialFlags == 3) HV();
  for (int v : visualStyles)
    if (v) HV();
  ReadEntityHandles();
}

void TdwgEntity::ResolveOwner() {
  switch (EntityMode) {
    case 1:
      OwnerModel = R.PaperBlock;
      break;
    case 2:
      OwnerModel = R.ModelBlock;
      break;
    default: {
      TsgDXFEntity* owner = R.ObjectByHandle(OwnerHandle);
      // Entities belong to the block itself, not to the block record their handle names.
      if (auto* record = dynamic_cast<TsgDXFBlockRecord*>(owner)) owner = record->Block();
      OwnerModel = owner;
      break;
    }
  }
}

void TdwgEntity::Link() {
  ResolveOwner();
  LoadChildren();
  TsgDXFEntity* m = Model;
  if (m == nullptr) return;
  m->SetLineWeight(LineWeight);
  m->SetVisible(Visible);
  m->SetLineTypeScale(LTypeScale);
  TsgDXFLineType* lineType = nullptr;
  switch (LTypeFlags) {
    case 1:
      lineType = R.Conv.LineTypeByName("BYBLOCK");
      break;
    case 2:
      lineType = R.Conv.LineTypeByName("CONTINUOUS");
      break;
    case 3:
      lineType = dynamic_cast<TsgDXFLineType*>(R.ObjectByHandle(LTypeHandle));
      break;
    default:
      // Reached with flag 0, which is also what older releases leave; there HasLTypeHandle tells
      // whether the entity has a line type of its own.
      lineType = HasLTypeHandle ? dynamic_cast<TsgDXFLineType*>(R.ObjectByHandle(LTypeHandle))
                                : R.Conv.LineTypeByName("BYLAYER");
      break;
  }
  if (lineType != nullptr) m->SetLineType(lineType);
  if (auto* layer = dynamic_cast<TsgDXFLayer*>(R.ObjectByHandle(LayerHandle))) m->SetLayer(layer);
  TsgColorCAD color = ColorValue;
  // The referenced colour object wins over the entity's value, which remains if the handle leads
  // to no pen-table item.
  if (ColorHandle != 0) {
    if (auto* item = dynamic_cast<TsgDXFPenTableItem*>(R.ObjectByHandle(ColorHandle)))
      color = item->GetColor();
  }
  m->SetColor(color);
}

void TdwgSkippedEntity::ReadEntityData() {
  // The handles follow the data; BeginHandles moves there by the size.
  if (V >= acR2007) C = ObjEnd;
}

// ---------------------------------------------------------------------------

const TdwgTypeTable& DwgTypeTable() {
  // Built once, on the first call, and shared unchanged by later ones.
  static const TdwgTypeTable table = [] {
    TdwgTypeTable t;
    // Entities whose readers come with the complex family are stepped over
    // by their size until then.
    for (int type : {20, 21, 22, 23, 24, 25, 26, 34, 37, 38, 39, 44,
                     45, 46, 47, 54, 74, 78, 83, 84, 85, 87, 88})
      t.Add(type, &MakeDwgReader<TdwgSkippedEntity>);
    AddDwgSimpleEntityReaders(t);
    AddDwgTableReaders(t);
    AddDwgNonGraphicalReaders(t);
    AddDwgComplexEntityReaders(t);
    return t;
  }();
  return table;
}

}  // namespace plotwright
