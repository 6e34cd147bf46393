// Steps after the sections were read: default records, layouts, the image
// dictionary and the normalised OBJECTS section.
#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "dxf/dxf_records.h"
#include "model/blocks.h"
#include "model/converter.h"
#include "model/groups.h"
#include "model/layouts.h"
#include "model/object_items.h"
#include "model/styles.h"
#include "model/tables.h"
#include "model/vport_table.h"

namespace plotwright {

namespace {

// Moves the children named in `front` (in that order) to the front of a table.
void MoveToFront(TsgDXFEntity* table, const std::vector<TsgDXFEntity*>& front) {
  // Anything that is not a group is left as it is.
  auto* group = dynamic_cast<TsgDXFGroup*>(table);
  if (group == nullptr) return;
  std::vector<int> order;
  // Marks the positions already placed, so that a record named twice is listed once and order
  // stays a permutation of all positions.
  std::vector<bool> used(static_cast<size_t>(group->Count()), false);
  for (TsgDXFEntity* item : front) {
    const int i = group->IndexOf(item);
    if (i >= 0 && !used[static_cast<size_t>(i)]) {
      order.push_back(i);
      used[static_cast<size_t>(i)] = true;
    }
  }
  // The others follow in their old order: with four children and front at 2 and 0, order is 2, 0,
  // 1, 3.
  for (int i = 0; i < group->Count(); ++i) {
    if (!used[static_cast<size_t>(i)]) order.push_back(i);
  }
  group->Reorder(order);
  // The positions have changed, so an index built before the move no longer fits.
  if (auto* t = dynamic_cast<TsgDXFTable*>(group)) t->RebuildIndex();
}

// Makes sure the standard records exist, then picks the active viewport. The lookups by name are
// called for their effect; their results are not used.
void Defaults(TdxfLoader& loader) {
  TsgDXFConverter& conv = loader.Conv;
  conv.TextStyleByName("STANDARD");
  // Created in their final order, so that new handles agree with it.
  conv.TableItemByName("BYBLOCK", skLTypes);
  conv.TableItemByName("BYLAYER", skLTypes);
  conv.TableItemByName("CONTINUOUS", skLTypes);
  conv.LayerByName("0");
  OrderDxfDefaultRecords(loader);

  // The viewport a model layout pointed to comes first, then the one named "*ACTIVE". With
  // neither, the converter's active viewport is not touched.
  TsgDXFVport* vport = loader.ChosenVport;
  if (vport == nullptr) {
    if (TsgDXFEntity* vports = conv.SectionByKind(skVPorts)) {
      vport = dynamic_cast<TsgDXFVport*>(vports->FindByName("*ACTIVE"));
    }
  }
  if (vport != nullptr) conv.SetActiveVPort(vport);
}

}  // namespace

// Puts BYBLOCK, BYLAYER and CONTINUOUS at the head of the line types and layer "0" at the head of
// the layers. Name lookups are forgotten first, because the records are about to move.
void OrderDxfDefaultRecords(TdxfLoader& loader) {
  TsgDXFConverter& conv = loader.Conv;
  loader.ForgetNameLookups();
  if (TsgDXFEntity* ltypes = conv.SectionByKind(skLTypes)) {
    MoveToFront(ltypes, {ltypes->FindByName("BYBLOCK"), ltypes->FindByName("BYLAYER"),
                         ltypes->FindByName("CONTINUOUS")});
  }
  if (TsgDXFEntity* layers = conv.SectionByKind(skLayers)) {
    MoveToFront(layers, {layers->FindByName("0")});
  }
}

namespace {

// The root dictionary of OBJECTS (created at position 0 when missing).
TsgDXFDictionary* RootDictionary(TsgDXFEntity* objects) {
  // Only the object at position 0 can be the root. If something else stands there, a new
  // dictionary is put in front of it.
  if (objects->Count() > 0) {
    if (auto* root = dynamic_cast<TsgDXFDictionary*>(objects->Item(0))) return root;
  }
  auto root = std::make_unique<TsgDXFDictionary>();
  root->SetName("DICTIONARY");
  TsgDXFDictionary* raw = root.get();
  TsgEntityPtr object = std::move(root);
  objects->Insert(0, object);
  // Insert empties the pointer when it takes the object. One that is still set means a refusal, so
  // the raw pointer is not handed out and the new dictionary dies here.
  return object ? nullptr : raw;
}

// The dictionary the root item `name` names, created with the item when
// missing.
TsgDXFEntity* NamedDictionary(TdxfLoader& loader, TsgDXFEntity* objects, TsgDXFDictionary* root,
                              std::string_view name) {
  TsgDXFEntity* item = root->FindByName(name);
  if (item == nullptr) {
    auto newItem = std::make_unique<TsgDXFDictionaryItem>();
    newItem->SetName(std::string(name));
    newItem->SetOwner(root);
    // The item receives the new handle, and the dictionary made below is given the same one; that
    // shared handle is the link between the two.
    loader.Conv.AssignHandle(newItem.get());
    item = newItem.get();
    TsgEntityPtr object = std::move(newItem);
    root->Add(object);
    if (object) return nullptr;
  }
  const std::uint64_t handle = item->Handle();
  // An existing item whose handle leads to nothing falls through, and a dictionary is created
  // under that handle. What is found is returned as a plain entity, without a check of its type.
  if (TsgDXFEntity* found = objects->FindByHandle(handle)) return found;
  auto dict = std::make_unique<TsgDXFDictionary>();
  dict->SetName("DICTIONARY");
  dict->SetHandle(handle);
  TsgDXFEntity* raw = dict.get();
  TsgEntityPtr object = std::move(dict);
  objects->Add(object);
  return object ? nullptr : raw;
}

// Takes the name by value because it is changed here: "$Model_Space" turns into "*MODEL_SPACE",
// the same rule as in TdxfLayout::Commit.
bool IsModelSpaceName(std::string name) {
  name = DxfUpper(name);
  if (!name.empty() && name.front() == '$') name.front() = '*';
  return name == "*MODEL_SPACE";
}

// Repairs the links between layouts and blocks, creates layouts for blocks that lack one, enters
// them in the layout dictionary and puts the model layout first. The steps build on each other: a
// block gets a new layout only after the orphans have had their choice.
void Layouts(TdxfLoader& loader) {
  TsgDXFConverter& conv = loader.Conv;
  TsgDXFEntity* objects = conv.SectionByKind(skObjects);
  if (objects == nullptr) return;
  TsgDXFDictionary* root = RootDictionary(objects);
  if (root == nullptr) return;
  TsgDXFEntity* dict = NamedDictionary(loader, objects, root, "ACAD_LAYOUT");
  if (dict == nullptr) return;

  // Broken links (files written by other programs): a layout whose block
  // went to another layout, or that has none, takes a layout block that is
  // left without a layout; the model layout the model block, a paper layout a
  // paper block.
  std::vector<TsgDXFLayout*> orphans;
  for (int i = 0; i < objects->Count(); ++i) {
    auto* layout = dynamic_cast<TsgDXFLayout*>(objects->Item(i));
    if (layout == nullptr) continue;
    const TsgDXFBlock* block = layout->PaperSpaceBlock();
    // When two layouts name the same block, only the one the block points back to keeps it.
    if (block == nullptr || block->Layout() != layout) {
      layout->SetPaperSpaceBlock(nullptr);
      // Orphans are gathered first and served in a second pass, so that every wrong link is cut
      // before free blocks are handed out.
      orphans.push_back(layout);
    }
  }
  for (TsgDXFLayout* layout : orphans) {
    const bool model = SameNames(layout->Name(), "Model");
    for (TsgDXFBlock* block : loader.LayoutBlocks) {
      // A block that already has a layout is skipped, and model and paper are never mixed. An
      // orphan without a fitting block stays unbound.
      if (block->Layout() != nullptr || IsModelSpaceName(block->Name()) != model) continue;
      layout->SetPaperSpaceBlock(block);
      break;
    }
  }

  // A layout for every layout block that has none.
  for (size_t i = 0; i < loader.LayoutBlocks.size(); ++i) {
    TsgDXFBlock* block = loader.LayoutBlocks[i];
    if (block->Layout() != nullptr) continue;
    auto layout = std::make_unique<TsgDXFLayout>();
    // The number is the position in LayoutBlocks, so the block at index 2 gives "Layout2". The
    // layout at index 0 keeps the name it was built with.
    if (i > 0) layout->SetName("Layout" + std::to_string(i));
    // Must come before the dictionary item is made, which copies the handle.
    conv.AssignHandle(layout.get());
    TsgDXFLayout* raw = layout.get();
    TsgEntityPtr object = std::move(layout);
    objects->Add(object);
    // OBJECTS refused the layout, so it is neither bound to the block nor listed.
    if (object) continue;
    raw->SetPaperSpaceBlock(block);
    auto item = std::make_unique<TsgDXFDictionaryItem>();
    item->SetName(raw->Name());
    item->SetHandle(raw->Handle());
    item->SetOwner(dict);
    dict->Add(TsgEntityPtr(std::move(item)));
  }
  // Layouts that are bound to a layout block but missing from the layout
  // dictionary (a dictionary out of place, or none) are entered in it, so
  // that they are kept.
  std::unordered_set<std::uint64_t> listed;
  // Compared by handle and not by name, so a renamed entry still counts as listed.
  for (int i = 0; i < dict->Count(); ++i) listed.insert(dict->Item(i)->Handle());
  for (TsgDXFBlock* block : loader.LayoutBlocks) {
    TsgDXFLayout* layout = block->Layout();
    // A layout that does not belong to OBJECTS is not entered.
    if (layout == nullptr || layout->Owner() != objects) continue;
    if (layout->Handle() == 0) conv.AssignHandle(layout);
    // The insertion fails for a handle already present, which also keeps a layout from being
    // entered twice in this loop.
    if (!listed.insert(layout->Handle()).second) continue;
    auto item = std::make_unique<TsgDXFDictionaryItem>();
    item->SetName(layout->Name());
    item->SetHandle(layout->Handle());
    item->SetOwner(dict);
    dict->Add(TsgEntityPtr(std::move(item)));
  }
  if (auto* table = dynamic_cast<TsgDXFTable*>(dict)) table->RebuildIndex();

  // The model layout first.
  if (!loader.LayoutBlocks.empty() && IsModelSpaceName(loader.LayoutBlocks.front()->Name())) {
    if (TsgDXFLayout* model = loader.LayoutBlocks.front()->Layout()) {
      int index = -1;
      for (int i = 0; i < dict->Count() && index < 0; ++i) {
        // A handle of 0 matches nothing here, since several items could share it.
        if (dict->Item(i)->Handle() == model->Handle() && model->Handle() != 0) index = i;
      }
      // Runs only if no handle matched, and then goes by name.
      for (int i = 0; i < dict->Count() && index < 0; ++i) {
        if (SameNames(dict->Item(i)->Name(), model->Name())) index = i;
      }
      // Index 0 is already in place and -1 means not found; neither needs a move.
      if (index > 0) {
        TsgEntityPtr item = dict->Extract(index);
        if (item) dict->Insert(0, item);
      }
    }
  }
}

// Name holds the new name of the object, by which an empty field list is recognised at the end.
// Object owns it until OBJECTS takes it.
struct Collected {
  std::string Name;
  TsgEntityPtr Object;
};

// Rebuilds OBJECTS from a handful of known dictionaries that hold their objects directly, where
// the file has items that point to them by handle. The root dictionary serves to name the others
// and is not kept itself.
void NormaliseObjects(TdxfLoader& loader) {
  TsgDXFConverter& conv = loader.Conv;
  TsgDXFEntity* objects = conv.SectionByKind(skObjects);
  if (objects == nullptr || objects->Count() == 0) return;

  // Everything leaves OBJECTS; what is collected goes back at the end.
  std::vector<TsgEntityPtr> pool;
  pool.resize(static_cast<size_t>(objects->Count()));
  // Extracting from the end keeps the remaining indexes valid, and each object lands in the pool
  // at its old position.
  for (int i = objects->Count() - 1; i >= 0; --i)
    pool[static_cast<size_t>(i)] = objects->Extract(i);
  std::unordered_map<std::uint64_t, size_t> byHandle;
  // Runs backwards, so that of two objects with the same handle the first one is registered last
  // and wins.
  for (size_t i = pool.size(); i-- > 0;) {
    if (pool[i] && pool[i]->Handle() != 0) byHandle[pool[i]->Handle()] = i;
  }
  // Moves an object out of the pool and forgets its handle, so it can be taken once; later
  // requests get null.
  auto take = [&](std::uint64_t handle) -> TsgEntityPtr {
    auto it = byHandle.find(handle);
    if (it == byHandle.end() || !pool[it->second]) return nullptr;
    TsgEntityPtr p = std::move(pool[it->second]);
    byHandle.erase(it);
    return p;
  };
  // Matches the exact name and returns pool.size() for none. Emptied slots are passed over.
  auto findNamed = [&](std::string_view name) -> size_t {
    for (size_t i = 0; i < pool.size(); ++i) {
      if (pool[i] && pool[i]->Name() == name) return i;
    }
    return pool.size();
  };

  auto* root = pool.empty() ? nullptr : dynamic_cast<TsgDXFDictionary*>(pool.front().get());
  if (root != nullptr) {
    for (int i = 0; i < root->Count(); ++i) {
      TsgDXFEntity* item = root->Item(i);
      auto it = byHandle.find(item->Handle());
      if (it != byHandle.end() && pool[it->second] && pool[it->second].get() != root) {
        // The readers name every dictionary "DICTIONARY"; the root items carry the real names, and
        // findNamed below depends on this step.
        pool[it->second]->SetName(item->Name());
      }
    }
  }

  struct Rename {
    std::string_view from, to;
    // 0 or more is a section kind, -2 stands for the converter's field list, and -1 for a
    // dictionary that has no counterpart there.
    int kind;
  };
  // The order of this table is also the order in which the dictionaries go back into OBJECTS.
  static constexpr Rename kRenames[] = {
      {"ACAD_LAYOUT", "LAYOUTS", skLayouts},
      {"ACAD_IMAGE_DICT", "IMAGEDEFS", skImageDefs},
      {"ACAD_MLINESTYLE", "MLINESTYLES", skMLineStyles},
      {"ACAD_TABLESTYLE", "TABLESTYLES", skTableStyles},
      {"ACAD_MLEADERSTYLE", "MLEADERSTYLES", -1},
      {"ACAD_FIELDLIST", "FIELDLIST", -2},
      {"ACAD_PLOTSETTINGS", "PLOTSETTINGS", -1},
      {"AcDbVariableDictionary", "AcDbVariableDictionary", -1},
  };
  // Which item classes a dictionary of a kind may hold.
  auto fits = [](int kind, TsgDXFEntity* object) {
    switch (kind) {
      case skLayouts:
        return dynamic_cast<TsgDXFLayout*>(object) != nullptr;
      case skImageDefs:
        return dynamic_cast<TsgDXFImageDef*>(object) != nullptr;
      case skMLineStyles:
        return dynamic_cast<TsgMLineStyle*>(object) != nullptr;
      case skTableStyles:
        return dynamic_cast<TsgDXFAcadTableStyle*>(object) != nullptr;
      default:
        return true;
    }
  };

  std::vector<Collected> collected;
  TsgDXFEntity* imageDict = nullptr;
  for (const Rename& r : kRenames) {
    const size_t at = findNamed(r.from);
    if (at == pool.size() || dynamic_cast<TsgDXFDictionary*>(pool[at].get()) == nullptr) continue;
    // Leaves an empty slot behind, so the final sweep over the pool does not dispose of the
    // dictionary.
    TsgEntityPtr dict = std::move(pool[at]);
    // Without this an item could still find the handle and look into the emptied slot.
    if (dict->Handle() != 0) byHandle.erase(dict->Handle());
    // The database's own dictionary of this kind gives way.
    TsgDXFEntity* existing = r.kind >= 0    ? conv.SectionByKind(r.kind)
                             : r.kind == -2 ? conv.FieldList()
                                            : nullptr;
    if (existing != nullptr && existing != dict.get()) {
      for (auto& p : pool) {
        if (p.get() == existing) {
          if (p->Handle() != 0) byHandle.erase(p->Handle());
          DisposeEntity(std::move(p));
        }
      }
    }
    dict->SetName(std::string(r.to));
    for (int i = 0; i < dict->Count(); ++i) {
      TsgDXFEntity* item = dict->Item(i);
      // A copy, because the item it comes from is replaced by PutItem below.
      const std::string name = item->Name();
      auto it = byHandle.find(item->Handle());
      if (it != byHandle.end() && pool[it->second] && fits(r.kind, pool[it->second].get())) {
        TsgEntityPtr object = take(item->Handle());
        object->SetName(name);
        // PutItem returns what stood at the position, here the handle item, and leaves object set
        // if it refuses it.
        TsgEntityPtr previous = dict->PutItem(i, object);
        if (previous) DisposeEntity(std::move(previous));
        if (object) {
          // Refused: the object and its item are dropped.
          DisposeEntity(std::move(object));
          DisposeEntity(dict->Extract(i));
          // The next item has moved up into this position: after dropping index 1 of three, old
          // index 2 is now 1 and must be visited.
          --i;
        }
      } else {
        // Nothing in the pool answers to the handle, the object is of the wrong class, or an
        // earlier item has already taken it.
        DisposeEntity(dict->Extract(i));
        --i;
      }
    }
    if (auto* table = dynamic_cast<TsgDXFTable*>(dict.get())) table->RebuildIndex();
    // Stays valid after the move below, which passes on ownership and not the object itself.
    if (r.kind == skImageDefs) imageDict = dict.get();
    collected.push_back({std::string(r.to), std::move(dict)});
  }

  // Draw-order tables and loose image definitions.
  TsgEntityPtr sortEnts;
  {
    const size_t at = findNamed("SORTENTS");
    if (at < pool.size() && dynamic_cast<TsgDXFDictionary*>(pool[at].get()) != nullptr) {
      sortEnts = std::move(pool[at]);
    } else {
      sortEnts = std::make_unique<TsgDXFDictionary>();
      sortEnts->SetName("SORTENTS");
    }
  }
  // Draw-order tables go into SORTENTS wherever they stood. Image definitions that no dictionary
  // item claimed join the image dictionary, if there is one.
  for (auto& p : pool) {
    if (!p) continue;
    if (dynamic_cast<TsgDXFSortEntsTable*>(p.get()) != nullptr) {
      TsgEntityPtr table = std::move(p);
      sortEnts->Add(table);
      if (table) DisposeEntity(std::move(table));
    } else if (imageDict != nullptr && dynamic_cast<TsgDXFImageDef*>(p.get()) != nullptr) {
      TsgEntityPtr def = std::move(p);
      imageDict->Add(def);
      if (def) DisposeEntity(std::move(def));
    }
  }
  for (auto& p : pool) {
    if (!p) continue;
    const std::string name = p->Name();
    if (name == "ACAD_IMAGE_VARS" || name == "ACAD_WIPEOUT_VARS") {
      p->SetName(name == "ACAD_IMAGE_VARS" ? "RASTERVARIABLES" : "WIPEOUTVARIABLES");
      // Braces evaluate from left to right, so the name is read before the pointer is moved away.
      collected.push_back({p->Name(), std::move(p)});
    }
  }
  // Whatever was not collected is dropped.
  for (auto& p : pool) {
    if (p) DisposeEntity(std::move(p));
  }
  pool.clear();
  for (Collected& c : collected) {
    // An empty field list is not put back.
    if (c.Name == "FIELDLIST" && c.Object->Count() == 0) {
      DisposeEntity(std::move(c.Object));
      continue;
    }
    objects->Add(c.Object);
    if (c.Object) DisposeEntity(std::move(c.Object));
  }
  // SORTENTS goes in last, and only with content; an empty or refused one is still held afterwards
  // and disposed of.
  if (sortEnts->Count() > 0) {
    objects->Add(sortEnts);
  }
  if (sortEnts) DisposeEntity(std::move(sortEnts));
}

}  // namespace

namespace {

// A filter of an inverted clip keeps the inverted boundary in a record of
// its extension dictionary.
TsgSpatialFilter InvertedIfKept(const TdxfLoader& loader, std::uint64_t handle,
                                const TsgSpatialFilter& filter) {
  auto find = [](const std::unordered_map<std::uint64_t, std::uint64_t>& map,
                 std::uint64_t key) -> std::uint64_t {
    const auto it = map.find(key);
    return it == map.end() ? 0 : it->second;
  };
  // Follows the filter's handle to its extension dictionary, from there to the XRECORD, and from
  // that to the clip. A gap at any step gives 0, and the filter is returned unchanged.
  const std::uint64_t xdict = find(loader.FilterExtensionDictionaries, handle);
  const std::uint64_t record = xdict ? find(loader.RoundTripEntries, xdict) : 0;
  const auto it = record ? loader.InvertedClips.find(record) : loader.InvertedClips.end();
  // Works on a copy, so the filter stored in the loader keeps its own boundary.
  TsgSpatialFilter result = filter;
  if (it != loader.InvertedClips.end()) ApplyInvertedClipRecord(result, it->second);
  return result;
}

// Inserts with a clip boundary: extension dictionary -> "ACAD_FILTER" ->
// "SPATIAL" -> the spatial filter.
void ClipInserts(TdxfLoader& loader) {
  // Either map being empty means no chain can be complete, so the walk over all blocks is saved.
  if (loader.InsertDictionaries.empty() || loader.SpatialFilters.empty()) return;
  TsgDXFEntity* blocks = loader.Conv.SectionByKind(skBlocks);
  if (blocks == nullptr) return;
  auto find = [](const std::unordered_map<std::uint64_t, std::uint64_t>& map,
                 std::uint64_t key) -> std::uint64_t {
    const auto it = map.find(key);
    return it == map.end() ? 0 : it->second;
  };
  for (int i = 0; i < blocks->Count(); ++i) {
    TsgDXFEntity* block = blocks->Item(i);
    if (block == nullptr) continue;
    for (int j = 0; j < block->Count(); ++j) {
      auto* insert = dynamic_cast<TsgCADClipInsert*>(block->Item(j));
      if (insert == nullptr || insert->Handle() == 0) continue;
      // Each step uses the handle found by the one before: insert 2A leads to dictionary 30, its
      // filter dictionary 31, and the spatial filter 32. A missing link gives 0 and the insert
      // stays unclipped here.
      const std::uint64_t xdict = find(loader.InsertDictionaries, insert->Handle());
      const std::uint64_t filters = xdict ? find(loader.FilterDictionaries, xdict) : 0;
      const std::uint64_t spatial = filters ? find(loader.SpatialEntries, filters) : 0;
      const auto it = spatial ? loader.SpatialFilters.find(spatial) : loader.SpatialFilters.end();
      if (it != loader.SpatialFilters.end())
        ApplySpatialFilter(*insert, InvertedIfKept(loader, it->first, it->second));
    }
  }
}

}  // namespace

// Runs the steps in a fixed order: default records first, then layouts and clips. NormaliseObjects
// must be last, because it drops the root dictionary and every object it does not collect.
void RunDxfPostLoad(TdxfLoader& loader) {
  TsgDXFConverter& conv = loader.Conv;
  loader.ForgetNameLookups();
  Defaults(loader);
  // The state is saved, set to Normal for the steps between, and put back before OBJECTS is
  // rebuilt.
  const TsgLoadState state = conv.LoadState();
  conv.SetLoadState(TsgLoadState::Normal);
  Layouts(loader);
  ClipInserts(loader);
  AttachDxfModellerData(loader);
  if (TsgDXFEntity* objects = conv.SectionByKind(skObjects)) {
    if (TsgDXFDictionary* root = RootDictionary(objects)) {
      // Called for its effect: with an image dictionary in place, NormaliseObjects has somewhere
      // to put loose image definitions, which it would otherwise drop.
      NamedDictionary(loader, objects, root, "ACAD_IMAGE_DICT");
    }
  }
  conv.SetLoadState(state);
  NormaliseObjects(loader);
}

}  // namespace plotwright
