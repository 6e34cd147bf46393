/*
 * Turns DXF records into model objects through short-lived readers: a record name picks a factory
 * from a sorted table, and the new reader collects its groups, commits them to its model object
 * and then reads child records up to a terminator. The tokenizer is shared, so each step relies on
 * the one before leaving it on a group 0. The loader holds what outlives a single reader: nesting
 * depth, name and handle lookups and the list of layout blocks. References that cannot be resolved
 * yet are returned as links.
 */
#include "dxf/dxf_records.h"

#include <algorithm>

#include "model/blocks.h"
#include "model/converter.h"
#include "model/entity_cast.h"
#include "model/groups.h"
#include "model/tables.h"

namespace plotwright {

// The result is a view into the caller's text and is valid only as long as that text. Comparing as
// unsigned char keeps bytes from 0x80 up, which are negative where char is signed and would be cut
// as blanks.
std::string_view DxfTrim(std::string_view text) {
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ') text.remove_prefix(1);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ') text.remove_suffix(1);
  return text;
}

std::string DxfUpper(std::string_view text) {
  std::string result(text);
  for (char& c : result) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return result;
}

std::string DxfNameKey(std::string_view name) { return FoldNameKey(name); }

// ---------------------------------------------------------------------------
// Reader memory

namespace {

// Sanitizer builds keep the heap's own checks on reader memory.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kPoolReaders = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kPoolReaders = false;
#else
constexpr bool kPoolReaders = true;
#endif
#else
constexpr bool kPoolReaders = true;
#endif

// Blocks are pooled by size in steps of 64 bytes up to 4 KB. A pool holds at
// most as many blocks as readers were alive at once (bounded by the nesting
// limit), so it never grows with the size of a drawing.
constexpr std::size_t kPoolStep = 64;
constexpr std::size_t kPoolClasses = 64;

// A freed block stores the link to the next free one in its own first bytes, so the lists need no
// extra memory. Copying is deleted because two pools would free the same blocks.
struct TdxfReaderPool {
  struct FreeBlock {
    FreeBlock* Next;
  };
  std::array<FreeBlock*, kPoolClasses> Heads{};
  TdxfReaderPool() = default;
  TdxfReaderPool(const TdxfReaderPool&) = delete;
  TdxfReaderPool& operator=(const TdxfReaderPool&) = delete;
  ~TdxfReaderPool() {
    for (FreeBlock*& head : Heads) {
      while (head != nullptr) {
        FreeBlock* next = head->Next;
        ::operator delete(head);
        head = next;
      }
    }
  }
};

// One pool per thread needs no lock. A block joins the pool of the thread that frees it, whichever
// thread allocated it.
thread_local TdxfReaderPool tReaderPool;

// Sizes 1 to 64 give class 0, 65 gives 1 and 4096 gives 63; 4097 gives 64, which is past the last
// pool and goes to the heap.
std::size_t PoolClass(std::size_t size) { return size == 0 ? 0 : (size - 1) / kPoolStep; }

}  // namespace

void* TdxfObject::operator new(std::size_t size) {
  const std::size_t cls = PoolClass(size);
  if (!kPoolReaders || cls >= kPoolClasses) return ::operator new(size);
  TdxfReaderPool::FreeBlock*& head = tReaderPool.Heads[cls];
  if (head != nullptr) {
    TdxfReaderPool::FreeBlock* block = head;
    head = block->Next;
    return block;
  }
  // Allocates the full class size because the block may later serve a larger reader of the same
  // class: a 200-byte reader is class 3 and gets 256 bytes.
  return ::operator new((cls + 1) * kPoolStep);
}

// The virtual destructor makes the size that of the real derived reader, so this finds the same
// class as operator new did.
void TdxfObject::operator delete(void* block, std::size_t size) noexcept {
  if (block == nullptr) return;
  const std::size_t cls = PoolClass(size);
  if (!kPoolReaders || cls >= kPoolClasses) {
    ::operator delete(block);
    return;
  }
  auto* free = static_cast<TdxfReaderPool::FreeBlock*>(block);
  free->Next = tReaderPool.Heads[cls];
  tReaderPool.Heads[cls] = free;
}

// ---------------------------------------------------------------------------
// TdxfObject

TdxfObject::~TdxfObject() {
  // A model object nobody took: free it the way the model frees records.
  if (Owned) DisposeEntity(std::move(Owned));
}

// The order matters: ReadProperties ends on the group 0 of the next record, Commit may clear
// HasChildren, and only then are children read, starting from that record.
void TdxfObject::Load(TdxfLoader& loader) {
  ReadProperties(loader);
  Commit(loader);
  loader.Conv.SourcePosition = loader.R.Position();
  // Beyond the nesting limit children are read by the ancestors instead, so
  // hostile nesting cannot exhaust the stack.
  if (HasChildren && loader.Depth < TdxfLoader::kMaxDepth) ReadChildren(loader);
}

// Starts on the record's own group 0, hence Next comes first, and stops on the group 0 of the
// following record without consuming it.
void TdxfObject::ReadProperties(TdxfLoader& loader) {
  TdxfReader& r = loader.R;
  do {
    r.Next();
    switch (r.Code()) {
      case 0:
        break;
      // Groups 66 and 67 are taken here and do not reach ReadGroup, so a subclass finds them in
      // HasChildren and PaperSpace, not in its integer slots.
      case 66:
        HasChildren = r.IntValue() != 0;
        break;
      case 67:
        PaperSpace = r.IntValue() != 0;
        break;
      default:
        ReadGroup(loader);
        break;
    }
  } while (r.Code() != 0);
}

void TdxfObject::ReadGroup(TdxfLoader& loader) {
  TdxfReader& r = loader.R;
  const int code = r.Code();
  switch (code) {
    case 1:
    case 2:
    case 3:
    case 4:
    case 6:
    case 7:
    case 8:
    case 9:
      strings_[static_cast<size_t>(code)].assign(r.StringValue());
      break;
    case 5:
      Handle = r.HandleValue();
      break;
    // The flag flips on the opening and on the closing 102, whatever their text, and decides below
    // which list a handle joins.
    case 102:
      InGroup = !InGroup;
      break;
    case 330:
      (InGroup ? Reactors : Owners).push_back(r.HandleValue());
      break;
    case 331:
      (InGroup ? Reactors : SoftPointers).push_back(r.HandleValue());
      break;
    case 350:
      SoftOwners.push_back(r.HandleValue());
      break;
    case 360:
      (InGroup ? HardOwnersInGroup : HardOwners).push_back(r.HandleValue());
      break;
    case 999:
      r.AddComment(r.StringValue());
      break;
    default:
      break;
  }
}

// A record without a handle leaves the model's own untouched. The maximum is only ever raised
// here, so it stays at least as large as each handle committed.
void TdxfObject::Commit(TdxfLoader& loader) {
  if (Model == nullptr || Handle == 0) return;
  Model->SetHandle(Handle);
  if (Handle > loader.Conv.MaxHandle()) loader.Conv.SetMaxHandle(Handle);
}

// Each pass starts on a child's group 0 and, after Load, ends on the next one. The terminator is
// itself loaded as a child, so its groups are consumed before the loop ends; if it is missing, the
// end of the file stops the loop.
void TdxfObject::ReadChildren(TdxfLoader& loader) {
  TdxfReader& r = loader.R;
  for (;;) {
    std::unique_ptr<TdxfObject> child = CreateChild(loader, DxfTrim(r.StringValue()));
    child->Parent = this;
    ++loader.Depth;
    child->Load(loader);
    --loader.Depth;
    const bool terminator = child->Class == Terminator();
    if (child->Owned && Accepts(*child)) AddChild(loader, *child);
    // Whatever was not taken is freed with the child reader.
    child.reset();
    if (terminator || r.IsEOF()) break;
  }
}

std::unique_ptr<TdxfObject> TdxfObject::CreateChild(TdxfLoader& loader, std::string_view name) {
  return CreateDxfRecordReader(loader, name);
}

// Model->Add empties the pointer when it takes the object and leaves it set when it refuses.
// child.Model keeps pointing at the object after ownership has moved.
bool TdxfObject::AddChild(TdxfLoader&, TdxfObject& child) {
  if (Model == nullptr || child.SkipAdd || !child.Owned) return false;
  TsgEntityPtr object = std::move(child.Owned);
  Model->Add(object);
  if (object) {
    // Refused: hand it back so the child reader frees it.
    child.Owned = std::move(object);
    return false;
  }
  return true;
}

bool TdxfObject::Accepts(const TdxfObject&) const { return true; }

// ---------------------------------------------------------------------------
// TdxfEntity

TdxfEntity::TdxfEntity(TdxfReaderClass cls) : TdxfObject(cls) {
  // Defaults for groups the record leaves out: line type scale 1 and colour 256, which is BYLAYER
  // in DXF.
  D(48) = 1.0;
  I(62) = 256;
}

void TdxfEntity::ReadGroup(TdxfLoader& loader) {
  TdxfReader& r = loader.R;
  const int code = r.Code();
  if (code >= 10 && code <= 37) {
    // The last digit picks the point and the tens digit the axis: 11, 21 and 31 are x, y and z of
    // Points[1]. Codes ending in 8 or 9, such as 18, have no point here and go on to the switch.
    const int k = code % 10;
    if (k <= 7) {
      TFPoint& p = Points[static_cast<size_t>(k)];
      const double v = r.FloatValue();
      if (code < 20) {
        p.x = v;
      } else if (code < 30) {
        p.y = v;
      } else {
        p.z = v;
      }
      Read[static_cast<size_t>(code)] = true;
      return;
    }
  } else if (code >= 38 && code <= 59) {
    D(code) = r.FloatValue();
    Read[static_cast<size_t>(code)] = true;
    return;
  } else if (code >= 60 && code <= 79) {
    I(code) = r.IntValue();
    Read[static_cast<size_t>(code)] = true;
    return;
  }
  switch (code) {
    case 210:
      Extrusion.x = r.FloatValue();
      return;
    case 220:
      Extrusion.y = r.FloatValue();
      return;
    case 230:
      Extrusion.z = r.FloatValue();
      return;
    case 370:
      LineWeight = r.IntValue();
      return;
    case 420:
      TrueColor = static_cast<std::uint32_t>(r.IntValue());
      return;
    default:
      TdxfObject::ReadGroup(loader);
      return;
  }
}

void TdxfEntity::Commit(TdxfLoader& loader) {
  TdxfObject::Commit(loader);
  CommitCommon(loader);
}

void TdxfEntity::CommitCommon(TdxfLoader& loader) {
  TsgDXFEntity* m = Model;
  if (m == nullptr) {
    // A record without a model object has nowhere to put children. With the flag cleared, the
    // records that follow are read by the enclosing reader.
    HasChildren = false;
    return;
  }
  // An empty name means layer 0. If the layer is not in its table yet, the link is kept instead,
  // on objects that can hold one.
  TdxfRef layer = loader.LayerByName(Str(8));
  if (auto* l = EntityCast<TsgDXFLayer>(layer.Object)) {
    m->SetLayer(l);
  } else if (layer.Link) {
    if (auto* o = EntityCast<TsgDXFObjectEntity>(m)) o->SetLayerLink(*layer.Link);
  }
  TdxfRef lineType = loader.LineTypeByName(Str(6));
  if (auto* lt = EntityCast<TsgDXFLineType>(lineType.Object)) {
    m->SetLineType(lt);
  } else if (lineType.Link) {
    if (auto* o = EntityCast<TsgDXFObjectEntityLineType>(m)) o->SetLineTypeLink(*lineType.Link);
  }
  m->SetLineTypeScale(D(48));
  m->SetVisible(I(60) == 0);
  if (TrueColor) {
    // Files store 0x00RRGGBB; colours are kept with red in the low byte.
    const std::uint32_t v = *TrueColor;
    // 0x00FF8000 becomes 0x000080FF: red and blue change places and green stays. A true colour
    // takes precedence over the index of group 62.
    const std::uint32_t bgr = ((v & 0xFF) << 16) | (v & 0xFF00) | ((v >> 16) & 0xFF);
    m->SetColor(TsgColorCAD::FromRGB(bgr));
  } else {
    m->SetColor(TsgColorCAD::FromIndex(I(62)));
  }
  // Positive values are hundredths of a millimetre, so 25 becomes 0.25; zero and negative values
  // pass unchanged, as the negative ones are markers and not widths.
  m->SetLineWeight(LineWeight > 0 ? LineWeight / 100.0 : static_cast<double>(LineWeight));
}

// ---------------------------------------------------------------------------
// TdxfLoader

TdxfLoader::TdxfLoader(TdxfReader& reader, TsgDXFConverter& converter)
    : R(reader), Conv(converter) {}

TdxfLoader::~TdxfLoader() = default;

// Tries the remembered slot, then the table, and gives a link by name when both fail. An empty
// name without a fallback gives an empty reference.
TdxfRef TdxfLoader::ByName(int kind, std::string_view name, std::string_view fallback) {
  std::string_view trimmed = DxfTrim(name);
  if (trimmed.empty()) trimmed = fallback;
  if (trimmed.empty()) return {};
  TsgDXFEntity* table = Conv.SectionByKind(kind);
  const int count = table != nullptr ? table->Count() : 0;
  if (count > 0) {
    NameLookup* slot = nullptr;
    // Only the plain tables that every entity names: their answers change
    // only when records are added.
    if (kind == skLayers || kind == skLTypes) {
      // The slot index combines the kind with the name's hash, so layers and line types do not
      // share slots. Names that hash alike overwrite each other, which costs a new search but
      // gives no wrong answer, as the full name is compared.
      std::size_t h = trimmed.size();
      for (char c : trimmed) h = h * 31 + static_cast<unsigned char>(c);
      if (nameLookups_.empty()) nameLookups_.resize(kNameLookupKinds * kNameLookupSlots);
      slot =
          &nameLookups_[static_cast<std::size_t>(kind) * kNameLookupSlots + h % kNameLookupSlots];
      if (slot->Table == table && slot->Count == count && slot->Name == trimmed)
        return {slot->Found, std::nullopt};
    }
    if (TsgDXFEntity* found = table->FindByName(trimmed)) {
      // Only hits are stored: a record for a missing name may still be added later.
      if (slot != nullptr) {
        slot->Table = table;
        slot->Count = count;
        slot->Name.assign(trimmed);
        slot->Found = found;
      }
      return {found, std::nullopt};
    }
  }
  return {nullptr, TsgLinkObject::ByName(std::string(trimmed))};
}

void TdxfLoader::ForgetNameLookups() { nameLookups_.clear(); }

TdxfRef TdxfLoader::LayerByName(std::string_view name) { return ByName(skLayers, name, "0"); }

TdxfRef TdxfLoader::LineTypeByName(std::string_view name) {
  return ByName(skLTypes, name, "BYLAYER");
}

TdxfRef TdxfLoader::TextStyleByName(std::string_view name) {
  return ByName(skStyles, name, "STANDARD");
}

// There is no fallback, so an empty name gives an empty reference and no placeholder. The key is
// folded so that spellings differing only in case count once.
TdxfRef TdxfLoader::DimStyleByName(std::string_view name) {
  TdxfRef ref = ByName(skDimStyles, name, "");
  if (ref.Link) DimStylePlaceholders.insert(DxfNameKey(ref.Link->Name));
  return ref;
}

TdxfRef TdxfLoader::BlockRecordByName(std::string_view name) {
  return ByName(skBlockRecords, name, "");
}

TdxfRef TdxfLoader::ByHandle(int kind, std::uint64_t handle) {
  if (handle == 0) return {};
  if (TsgDXFEntity* found = FindHandle(kind, handle)) return {found, std::nullopt};
  return {nullptr, TsgLinkObject::ByHandle(handle)};
}

TsgDXFEntity* TdxfLoader::FindHandle(int kind, std::uint64_t handle) const {
  if (kind < 0 || kind >= 16 || handle == 0) return nullptr;
  const auto& map = handles_[kind];
  auto it = map.find(handle);
  return it == map.end() ? nullptr : it->second;
}

void TdxfLoader::RegisterHandle(int kind, std::uint64_t handle, TsgDXFEntity* object) {
  if (kind < 0 || kind >= 16 || handle == 0 || object == nullptr) return;
  // emplace keeps the first object when a handle occurs twice.
  handles_[kind].emplace(handle, object);
}

// Keeps model space first, *PAPER_SPACE right after the first entry and numbered paper spaces
// behind, in the order offered: adding *PAPER_SPACE to [*MODEL_SPACE, *PAPER_SPACE0] puts it
// second. Other names and blocks already listed are ignored.
void TdxfLoader::OfferLayoutBlock(TsgDXFBlock* block) {
  if (block == nullptr) return;
  if (std::find(LayoutBlocks.begin(), LayoutBlocks.end(), block) != LayoutBlocks.end()) return;
  std::string name = DxfUpper(block->Name());
  if (!name.empty() && name.front() == '$') name.front() = '*';
  constexpr std::string_view kModel = "*MODEL_SPACE";
  constexpr std::string_view kPaper = "*PAPER_SPACE";
  if (name == kModel) {
    LayoutBlocks.insert(LayoutBlocks.begin(), block);
  } else if (name == kPaper) {
    LayoutBlocks.insert(LayoutBlocks.empty() ? LayoutBlocks.end() : LayoutBlocks.begin() + 1,
                        block);
  } else if (name.size() > kPaper.size() && name.compare(0, kPaper.size(), kPaper) == 0 &&
             std::all_of(name.begin() + static_cast<std::ptrdiff_t>(kPaper.size()), name.end(),
                         [](char c) { return c >= '0' && c <= '9'; })) {
    LayoutBlocks.push_back(block);
  }
}

// ---------------------------------------------------------------------------
// Name table

// Multileaders and their styles (dxf_mleader.cpp).
void AddDxfMLeaderReaders(std::vector<TdxfRecordEntry>& table);
// Solid-model entities and OLE frames (dxf_acis_ole.cpp).
void AddDxfAcisOleReaders(std::vector<TdxfRecordEntry>& table);

namespace {

struct RecordTable {
  // Names as views, so that the search does not measure them again.
  struct Entry {
    // Points at the characters of TdxfRecordEntry::Name, which must last as long as the table, as
    // string literals do.
    std::string_view Name;
    TdxfReaderFactory Create;
  };
  std::vector<Entry> entries;
  RecordTable() {
    std::vector<TdxfRecordEntry> all;
    AddDxfSectionReaders(all);
    AddDxfTableReaders(all);
    AddDxfEntityReaders(all);
    AddDxfObjectReaders(all);
    AddDxfTextReaders(all);
    AddDxfHatchReaders(all);
    AddDxfDimensionReaders(all);
    AddDxfImageReaders(all);
    AddDxfMLineReaders(all);
    AddDxfProxyReaders(all);
    AddDxfMLeaderReaders(all);
    AddDxfAcisOleReaders(all);
    entries.reserve(all.size());
    for (const TdxfRecordEntry& e : all) entries.push_back({e.Name, e.Create});
    // Find needs this order. The sort is not stable, so with two entries of the same name it would
    // be open which one is found.
    std::sort(entries.begin(), entries.end(),
              [](const Entry& a, const Entry& b) { return a.Name < b.Name; });
  }
  TdxfReaderFactory Find(std::string_view upperName) const {
    auto it = std::lower_bound(entries.begin(), entries.end(), upperName,
                               [](const Entry& e, std::string_view n) { return e.Name < n; });
    if (it != entries.end() && it->Name == upperName) return it->Create;
    return nullptr;
  }
};

const RecordTable& Records() {
  static const RecordTable table;
  return table;
}

}  // namespace

std::unique_ptr<TdxfObject> CreateDxfRecordReader(TdxfLoader& loader, std::string_view name) {
  std::unique_ptr<TdxfObject> reader;
  // Record names are short: upper-cased on the stack unless they are not.
  char shortUpper[32];
  std::string longUpper;
  std::string_view upper;
  if (name.size() <= sizeof(shortUpper)) {
    for (std::size_t i = 0; i < name.size(); ++i) {
      const char c = name[i];
      shortUpper[i] = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    }
    upper = std::string_view(shortUpper, name.size());
  } else {
    longUpper = DxfUpper(name);
    upper = longUpper;
  }
  // Record names repeat all through a drawing: answers are remembered in a
  // few slots chosen by the name's bytes.
  struct KnownRecord {
    std::string Name;
    TdxfReaderFactory Create = nullptr;
    bool Valid = false;
  };
  constexpr std::size_t kKnownSlots = 64;
  thread_local std::array<KnownRecord, kKnownSlots> known;
  std::size_t h = upper.size();
  for (char c : upper) h = h * 31 + static_cast<unsigned char>(c);
  KnownRecord& last = known[h % kKnownSlots];
  // Valid tells an unused slot from one that holds the empty name. A null factory is remembered
  // too, so unknown names are not searched for again while they keep their slot.
  if (!last.Valid || last.Name != upper) {
    last.Name.assign(upper);
    last.Create = Records().Find(upper);
    last.Valid = true;
  }
  if (TdxfReaderFactory create = last.Create) reader = create(loader, upper);
  // Unknown objects are read and dropped.
  if (!reader) reader = std::make_unique<TdxfEntity>();
  // Copied into the reader because upper views a buffer that ends with this call.
  reader->DxfName = upper;
  if (reader->Model != nullptr) {
    if (TsgDXFEntity* m = reader->Model) loader.Conv.EntityCreated(m);
  }
  return reader;
}

}  // namespace plotwright
