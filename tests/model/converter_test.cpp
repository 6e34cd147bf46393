/*
 * Exercises the drawing database through its life: an empty one is built, filled during a load,
 * finished, then queried, reordered or cleared. Entities are handed over to containers while the
 * tests keep raw pointers to check them by. A full load runs BeginLoad, adding entities, EndLoad
 * (default tables and outstanding handles), ResolveReferences (links become pointers) and LoadAll
 * (entities are prepared), in that order. TestEntity counts how often it is prepared and carries a
 * box set by the test, which makes the effect of these steps visible.
 */
#include "model/converter.h"

#include <gtest/gtest.h>

#include "model/dim_styles.h"
#include "model/inserts.h"
#include "model/object_items.h"
#include "model/styles.h"
#include "model/viewports.h"
#include "model/vport_table.h"
#include "test_entities.h"

namespace plotwright {
namespace {

using testing::BoxAt;
using testing::TestEntity;

// Add takes the owning pointer by reference and returns the index, or -1 when the container
// refuses the entity, which then stays with the caller. The raw pointer returned here is valid
// only while the entity lives in its container. Handle 0 means that none has been given yet.
TestEntity* AddEntity(TsgDXFEntity* container, std::uint64_t handle = 0) {
  auto e = std::make_unique<TestEntity>();
  TestEntity* raw = e.get();
  raw->SetHandle(handle);
  TsgEntityPtr p = std::move(e);
  EXPECT_GE(container->Add(p), 0);
  return raw;
}

// Adds an ordinary block to the BLOCKS section, which a new database already has. Such blocks
// behave differently from layout blocks: once loaded they take no more entities.
TsgDXFBlock* AddBlock(TsgDXFConverter& db, const char* name) {
  auto b = std::make_unique<TsgDXFBlock>();
  TsgDXFBlock* raw = b.get();
  raw->SetName(name);
  TsgEntityPtr p = std::move(b);
  EXPECT_GE(db.SectionByKind(skBlocks)->Add(p), 0);
  return raw;
}

TEST(Converter, NewDatabase) {
  TsgDXFConverter db;
  // The creator holds the first reference, so the count starts at 1 and not at 0.
  EXPECT_EQ(db.RefCount(), 1);
  EXPECT_EQ(db.MaxHandle(), 0u);
  EXPECT_EQ(db.PartsInCircle(), 48);
  EXPECT_EQ(db.PartsInSpline(), 24);
  ASSERT_EQ(db.LayoutCount(), 2);
  EXPECT_EQ(db.LayoutAt(0)->Name(), "Model");
  EXPECT_EQ(db.LayoutAt(1)->Name(), "Layout1");
  // An index outside the list gives null at both ends, so callers may probe without checking the
  // count first.
  EXPECT_EQ(db.LayoutAt(-1), nullptr);
  EXPECT_EQ(db.LayoutAt(db.LayoutCount()), nullptr);
  EXPECT_EQ(db.SectionRoot()->Name(), "SECTIONS");
  for (int kind : {skTables, skBlocks, skObjects, skMLineStyles, skImageDefs, skLayouts})
    ASSERT_NE(db.SectionByKind(kind), nullptr) << kind;
  EXPECT_EQ(db.SectionByKind(skTables)->Owner(), db.SectionRoot());
  EXPECT_EQ(db.SectionByKind(skLayouts)->Owner(), db.SectionByKind(skObjects));
  EXPECT_EQ(db.SectionByKind(14), nullptr);
  // Model space has no entity container of its own: skEntities leads to the block of layout 0, so
  // both ways reach the same object.
  TsgDXFBlock* model = db.ModelSpaceBlock();
  ASSERT_NE(model, nullptr);
  EXPECT_EQ(model->Name(), "*MODEL_SPACE");
  EXPECT_EQ(db.SectionByKind(skEntities), model);
  EXPECT_EQ(model->Layout(), db.LayoutAt(0));
  EXPECT_NE(model->Handle(), 0u);  // the layout block and its record get handles
  EXPECT_NE(model->BlockRecord()->Handle(), model->Handle());
  EXPECT_EQ(db.Header().CLayer, "0");
  EXPECT_EQ(db.Header().DimProps.DimTxt, 0.18);
}

TEST(Converter, EndLoadCreatesTheDefaultTables) {
  TsgDXFConverter db;
  db.BeginLoad();
  // The layer is made during the load without naming a line type. EndLoad has to create CONTINUOUS
  // and then point the layer at it, as checked below.
  TsgDXFLayer* layer = db.LayerByName("WALLS");
  db.EndLoad();
  for (const char* lt : {"BYLAYER", "BYBLOCK", "CONTINUOUS"})
    EXPECT_NE(db.LineTypeByName(lt), nullptr) << lt;
  EXPECT_NE(db.SectionByKind(skStyles)->FindByName("STANDARD"), nullptr);
  auto* ds =
      dynamic_cast<TsgDXFDimensionStyle*>(db.SectionByKind(skDimStyles)->FindByName("STANDARD"));
  ASSERT_NE(ds, nullptr);
  // The default dimension style must refer to the default text style, so that one has to exist by
  // the time the link is made.
  ASSERT_NE(ds->DimTxSty(), nullptr);
  EXPECT_EQ(ds->DimTxSty()->Name(), "STANDARD");
  EXPECT_EQ(layer->LineType(), db.LineTypeByName("CONTINUOUS"));
  for (int kind :
       {skTables, skBlocks, skLTypes, skLayers, skStyles, skDimStyles, skBlockRecords, skVPorts})
    EXPECT_NE(db.SectionByKind(kind), nullptr) << kind;
  // Both layouts empty: only the model layout remains.
  EXPECT_EQ(db.LayoutCount(), 1);
  EXPECT_EQ(db.LayoutAt(0)->Name(), "Model");
}

TEST(Converter, PaperLayoutsWithEntitiesSurviveEndLoad) {
  TsgDXFConverter db;
  auto extra = std::make_unique<TsgDXFLayout>();
  extra->SetName("Sheet2");
  TsgDXFLayout* sheet2 = db.AddLayout(std::move(extra));
  auto empty = std::make_unique<TsgDXFLayout>();
  empty->SetName("Empty");
  db.AddLayout(std::move(empty));
  db.BeginLoad();
  AddEntity(sheet2->Block());
  // Sheet2 is layout 2. Layout 1 uses the plain *PAPER_SPACE, so the suffix starts with the next
  // one and equals the layout index minus 2.
  EXPECT_EQ(sheet2->BlockName(), "*PAPER_SPACE0");
  db.EndLoad();
  // Layout1 and Empty are empty; Sheet2 holds an entity.
  ASSERT_EQ(db.LayoutCount(), 2);
  // Removing Layout1 moves Sheet2 from index 2 to 1, but it is still the same object: pointers to
  // a surviving layout stay good across EndLoad, indexes do not.
  EXPECT_EQ(db.LayoutAt(1), sheet2);
}

TEST(Converter, LookupIsCaseInsensitiveAndDuplicatesStay) {
  TsgDXFConverter db;
  TsgDXFLayer* first = db.LayerByName("Walls");
  auto second = std::make_unique<TsgDXFLayer>();
  second->SetName("WALLS");
  TsgEntityPtr p = std::move(second);
  // The table stores the second layer instead of refusing or merging it. Lookups keep returning
  // the one added first, so entities linked by name do not change layers.
  db.SectionByKind(skLayers)->Add(p);
  EXPECT_EQ(db.LayerByName("walls"), first);
  EXPECT_EQ(db.LayerByName("WALLS"), first);
  EXPECT_EQ(db.SectionByKind(skLayers)->Count(), 2);
  // Accented letters of the single-byte code page fold too.
  TsgDXFLayer* accented = db.LayerByName("\xC9tage");  // "Étage"
  // In code page 1252 the bytes 0xC9 and 0xE9 are the two cases of one letter. Folding ASCII alone
  // would miss the match and create a second layer here.
  EXPECT_EQ(db.LayerByName("\xE9TAGE"), accented);
}

TEST(Converter, RenamedLayerIsFoundUnderItsNewName) {
  TsgDXFConverter db;
  TsgDXFLayer* layer = db.LayerByName("OLD");
  // The layer is already in its table, so the name lookup has to follow the change. FindLayer is
  // used below because it only searches; LayerByName would create OLD anew and hide a stale entry.
  layer->SetName("NEW");
  EXPECT_EQ(db.FindLayer("new"), layer);
  EXPECT_EQ(db.FindLayer("OLD"), nullptr);
}

TEST(Converter, TableItemByNameCreatesContainersWhereTheyBelong) {
  TsgDXFConverter db;
  EXPECT_EQ(db.SectionByKind(skLTypes), nullptr);
  EXPECT_EQ(db.LineTypeByName("DASHED"), nullptr);  // find only
  EXPECT_EQ(db.SectionByKind(skLTypes), nullptr);

  auto* style = db.TextStyleByName("romans");
  ASSERT_NE(style, nullptr);
  // A text style created by name gets the upper-case form of the name that was asked for.
  EXPECT_EQ(style->Name(), "ROMANS");
  EXPECT_EQ(db.TextStyleByName(""), db.TextStyleByName("Standard"));
  EXPECT_EQ(db.SectionByKind(skStyles)->Owner(), db.SectionByKind(skTables));

  // Table styles belong under OBJECTS and not under TABLES, so the parent of a container made on
  // demand depends on its kind.
  auto* ml = db.TableItemByName("STANDARD", skTableStyles);
  ASSERT_NE(ml, nullptr);
  EXPECT_EQ(db.SectionByKind(skTableStyles)->Owner(), db.SectionByKind(skObjects));

  TsgDXFEntity* layerTable = db.LayerByName("0")->Owner();
  EXPECT_EQ(layerTable, db.SectionByKind(skLayers));
  EXPECT_TRUE(layerTable->ObjectFlags() & kObjectFlagCountedItems);

  // A block record made by name has its block in BLOCKS.
  auto* record = dynamic_cast<TsgDXFBlockRecord*>(db.TableItemByName("DOOR", skBlockRecords));
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(db.SectionByKind(skBlocks)->FindByName("door"), record->Block());
  EXPECT_EQ(db.SectionByKind(skBlockRecords)->FindByName("DOOR"), record);
}

TEST(Converter, SectionHooksFollowAddAndExtract) {
  TsgDXFConverter db;
  auto layers = std::make_unique<TsgDXFTable>();
  // The name is what ties a plain table to skLayers, so it is set before Add, when the section
  // lookup picks the table up.
  layers->SetName("LAYER");
  TsgDXFTable* raw = layers.get();
  TsgEntityPtr p = std::move(layers);
  db.SectionByKind(skTables)->Add(p);
  EXPECT_EQ(db.SectionByKind(skLayers), raw);
  EXPECT_TRUE(raw->ObjectFlags() & kObjectFlagCountedItems);

  auto sortents = std::make_unique<TsgDXFDictionary>();
  sortents->SetName("SORTENTS");
  TsgDXFEntity* sRaw = sortents.get();
  p = std::move(sortents);
  db.SectionByKind(skObjects)->Add(p);
  EXPECT_EQ(db.SortEntsDictionary(), sRaw);

  TsgDXFEntity* tables = db.SectionByKind(skTables);
  // Extract hands ownership back, so the table lives on in "out". The section lookup must still
  // forget it, or later layers would go into a table that is no longer part of the drawing.
  TsgEntityPtr out = tables->Extract(tables->IndexOf(raw));
  EXPECT_EQ(db.SectionByKind(skLayers), nullptr);
}

TEST(Converter, LayoutEventsFire) {
  TsgDXFConverter db;
  int added = 0, removed = 0;
  db.OnLayoutAdded = [&](TsgDXFLayout*) { ++added; };
  db.OnLayoutRemoved = [&](TsgDXFLayout*) { ++removed; };
  db.AddLayout(std::make_unique<TsgDXFLayout>());
  EXPECT_EQ(added, 1);
  // Three layouts exist by now: Model, Layout1 and the new one. One is left after the purge, so
  // the removal event fires twice.
  db.PurgeLayouts(true);
  EXPECT_EQ(removed, 2);
  EXPECT_EQ(db.LayoutCount(), 1);
}

TEST(Handles, PendingObjectsAreNumberedAfterTheLargestHandle) {
  TsgDXFConverter db;
  // Tables and the model block exist already (with handles), as they do in a
  // drawing read so far; the pending list is made once the load runs.
  TsgDXFBlock* model = db.ModelSpaceBlock();
  // The default tables take their handles before the load. If EndLoad had to number them too, they
  // could use up values after 0x2A0 and shift the ones expected below.
  db.EnsureDefaultTables();
  db.BeginLoad();
  db.CreatePendingList();
  TestEntity* a = AddEntity(model);
  TestEntity* b = AddEntity(model);
  db.LoadEntity(a);
  db.LoadEntity(b);
  // This object brings its own handle and arrives after two that have none. Numbering those at
  // once could give out a value that a later object already carries, so they wait until the
  // largest handle is known.
  TestEntity* c = AddEntity(model, 0x2A0);
  db.LoadEntity(c);
  EXPECT_EQ(a->Handle(), 0u);
  db.EndLoad();
  // The largest handle read is 0x2A0, so the waiting objects get 0x2A1 and 0x2A2 in the order in
  // which they were passed to LoadEntity.
  EXPECT_EQ(a->Handle(), 0x2A1u);
  EXPECT_EQ(b->Handle(), 0x2A2u);
  EXPECT_EQ(c->Handle(), 0x2A0u);
  EXPECT_EQ(db.MaxHandle(), 0x2A2u);
  // After the load, new objects get a handle at once.
  TestEntity* d = AddEntity(model);
  const std::uint64_t before = db.MaxHandle();
  db.LoadEntity(d);
  EXPECT_EQ(d->Handle(), before + 1);
}

TEST(Handles, PendingObjectFreedDuringTheLoadIsForgotten) {
  TsgDXFConverter db(TsgConverterParams{true, {}});
  db.BeginLoad();
  TsgDXFBlock* model = db.ModelSpaceBlock();
  TestEntity* gone = AddEntity(model);
  db.LoadEntity(gone);
  // The temporary owns the extracted entity, so reset frees it in the middle of the load, between
  // its LoadEntity call and the numbering in EndLoad.
  model->Extract(model->IndexOf(gone)).reset();
  TestEntity* kept = AddEntity(model);
  db.LoadEntity(kept);
  db.EndLoad();  // must not touch the freed object
  EXPECT_NE(kept->Handle(), 0u);
}

TEST(Handles, WithoutPendingListHandlesComeAtOnce) {
  TsgDXFConverter db;
  db.SetMaxHandle(0x10);
  db.BeginLoad();
  TestEntity* a = AddEntity(db.ModelSpaceBlock());
  db.LoadEntity(a);
  // The handle is there before EndLoad runs, and being the newest it is also the largest.
  EXPECT_EQ(a->Handle(), db.MaxHandle());
  // The low 32 bits of this handle are all zero, so the maximum is right only if it is kept and
  // compared in full 64-bit width.
  TestEntity* big = AddEntity(db.ModelSpaceBlock(), 0xFFFFFFFF00000000ull);
  db.LoadEntity(big);
  EXPECT_EQ(db.MaxHandle(), 0xFFFFFFFF00000000ull);
  db.EndLoad();
}

TEST(Handles, ReloadRenumbersContainers) {
  TsgDXFConverter db(TsgConverterParams{true, {}});
  db.BeginLoad();
  db.EndLoad();
  TsgDXFEntity* layers = db.SectionByKind(skLayers);
  EXPECT_NE(layers->Handle(), 0u);
  db.CreatePendingList();
  db.BeginLoad();
  // Starting a second load with a pending list takes the handles of existing containers away. They
  // count as unnumbered until EndLoad gives them new ones.
  EXPECT_EQ(layers->Handle(), 0u);
  db.EndLoad();
  EXPECT_NE(layers->Handle(), 0u);
}

TEST(Load, ResolveReferencesReplacesLinksAndSortsTablesByHandle) {
  TsgDXFConverter db;
  db.BeginLoad();
  TsgDXFLayer* b = db.LayerByName("B");
  TsgDXFLayer* a = db.LayerByName("A");
  // B was created first but gets the larger handle, so the order of creation and the order by
  // handle differ and the table really has to be sorted.
  b->SetHandle(0x30);
  a->SetHandle(0x20);
  TestEntity* byName = AddEntity(db.ModelSpaceBlock());
  // The link says "b" while the layer is called "B": links by name follow the same
  // case-insensitive lookup as LayerByName.
  byName->SetLayerLink(TsgLinkObject::ByName("b"));
  TestEntity* byHandle = AddEntity(db.ModelSpaceBlock());
  byHandle->SetLayerLink(TsgLinkObject::ByHandle(0x20));
  TestEntity* dangling = AddEntity(db.ModelSpaceBlock());
  dangling->SetLayerLink(TsgLinkObject::ByName("NOWHERE"));
  dangling->SetLineTypeLink(TsgLinkObject::ByName("NOWHERE"));
  db.EndLoad();
  db.ResolveReferences();
  EXPECT_EQ(byName->Layer(), b);
  EXPECT_EQ(byHandle->Layer(), a);
  EXPECT_EQ(dangling->Layer(), nullptr);
  // A link that finds nothing is dropped and no layer is made for it. The item ends up as plain
  // null instead of holding a link that would be tried again.
  EXPECT_FALSE(dangling->LayerItem().HasLink());
  TsgDXFEntity* layers = db.SectionByKind(skLayers);
  for (int i = 1; i < layers->Count(); ++i)
    EXPECT_LE(layers->Item(i - 1)->Handle(), layers->Item(i)->Handle());
  db.LoadAll();
  // A missing line type falls back to BYLAYER when the entity is prepared.
  EXPECT_EQ(dangling->LineType(), db.LineTypeByName("BYLAYER"));
}

TEST(Load, LoadAllPreparesEverythingOnce) {
  TsgDXFConverter db;
  db.BeginLoad();
  TsgDXFBlock* block = AddBlock(db, "B1");
  TestEntity* inBlock = AddEntity(block);
  inBlock->box = BoxAt(5, 5);
  TestEntity* inModel = AddEntity(db.ModelSpaceBlock());
  inModel->box = BoxAt(1, 1);
  db.EndLoad();
  db.ResolveReferences();
  db.LoadAll();
  // Exactly one preparation each, although the block is reachable both as a member of BLOCKS and
  // through the block loader.
  EXPECT_EQ(inBlock->prepared, 1);
  EXPECT_EQ(inModel->prepared, 1);
  EXPECT_TRUE(block->IsLoaded());
  EXPECT_DOUBLE_EQ(block->GetBox().Left(), 5.0);
  EXPECT_FALSE(db.OnLoadBlock);  // the loader is removed again
  EXPECT_DOUBLE_EQ(db.LayoutAt(0)->GetBox().Left(), 1.0);
  // A loaded ordinary block refuses new entities; a layout block accepts them.
  TsgEntityPtr late = std::make_unique<TestEntity>();
  // The refusal leaves the entity in "late", which is why the same pointer can be offered to model
  // space two lines further on.
  EXPECT_EQ(block->Add(late), -1);
  EXPECT_NE(late, nullptr);
  EXPECT_GE(db.ModelSpaceBlock()->Add(late), 0);
}

TEST(Load, BlockThatInsertsItselfIsLoadedOnce) {
  TsgDXFConverter db;
  db.BeginLoad();
  TsgDXFBlock* self = AddBlock(db, "SELF");
  TestEntity* probe = AddEntity(self);
  auto insert = std::make_unique<TsgDXFInsert>();
  // The block now contains a reference to itself. Loading that follows inserts into their blocks
  // comes back to SELF while SELF is still being loaded, and has to stop there.
  insert->SetBlock(self);
  TsgEntityPtr p = std::move(insert);
  self->Add(p);
  auto top = std::make_unique<TsgDXFInsert>();
  top->SetBlock(self);
  p = std::move(top);
  db.ModelSpaceBlock()->Add(p);
  db.EndLoad();
  db.ResolveReferences();
  db.LoadAll();
  // SELF can be reached from BLOCKS, from model space and from within itself, yet its contents are
  // prepared a single time.
  EXPECT_EQ(probe->prepared, 1);
  EXPECT_TRUE(self->IsLoaded());
}

TEST(Load, SelfInsertingBlockOutsideLoadAllTerminates) {
  TsgDXFConverter db;
  TsgDXFBlock* self = AddBlock(db, "SELF");
  auto insert = std::make_unique<TsgDXFInsert>();
  insert->SetBlock(self);
  TsgEntityPtr p = std::move(insert);
  self->Add(p);
  // The block is loaded directly, without BeginLoad or LoadAll around it, so the stop at a
  // self-reference must not depend on those. An endless recursion would show as a crash and not as
  // a failed check.
  db.LoadEntity(self);
  EXPECT_TRUE(self->IsLoaded());
}

TEST(DrawOrder, SortEntsTableReordersItsBlock) {
  TsgDXFConverter db;
  TsgDXFBlock* model = db.ModelSpaceBlock();
  TestEntity* e1 = AddEntity(model, 0x10);
  TestEntity* e2 = AddEntity(model, 0x11);
  TestEntity* e3 = AddEntity(model, 0x12);
  auto dict = std::make_unique<TsgDXFDictionary>();
  dict->SetName("SORTENTS");
  auto table = std::make_unique<TsgDXFSortEntsTable>();
  table->SetBlockRecord(model->BlockRecord());
  // The two lists are read in pairs: entity 0x10 sorts as 0x20 and 0x12 sorts as 0x05. Entity 0x11
  // is not listed and sorts by its own handle, which gives 0x05, 0x11, 0x20, or e3, e2, e1.
  table->Handles = {0x10, 0x12};
  table->SortHandles = {0x20, 0x05};  // e1 goes last, e3 first
  TsgEntityPtr t = std::move(table);
  dict->Add(t);
  TsgEntityPtr d = std::move(dict);
  db.SectionByKind(skObjects)->Add(d);
  db.SortDrawOrder();
  EXPECT_EQ(model->Item(0), e3);
  EXPECT_EQ(model->Item(1), e2);
  EXPECT_EQ(model->Item(2), e1);
}

TEST(DrawOrder, WideHandleSpanGivesTheSameOrder) {
  TsgDXFConverter db;
  TsgDXFBlock* model = db.ModelSpaceBlock();
  TestEntity* e1 = AddEntity(model, 0x10);
  TestEntity* e2 = AddEntity(model, 0x10000000);
  TestEntity* e3 = AddEntity(model, 0x12);
  auto dict = std::make_unique<TsgDXFDictionary>();
  dict->SetName("SORTENTS");
  auto table = std::make_unique<TsgDXFSortEntsTable>();
  // The table may name the block itself as well as its block record, which the previous test uses.
  table->SetBlockRecord(model);
  // The handles run from 0x10 to 0x10000000, far too wide a span for an array indexed by handle.
  // The sort keys are 0x1 for e2, 0x10 for e1 and 0x12 for e3.
  table->Handles = {0x10000000};
  table->SortHandles = {0x1};
  TsgEntityPtr t = std::move(table);
  dict->Add(t);
  TsgEntityPtr d = std::move(dict);
  db.SectionByKind(skObjects)->Add(d);
  db.SortDrawOrder();
  EXPECT_EQ(model->Item(0), e2);
  EXPECT_EQ(model->Item(1), e1);
  EXPECT_EQ(model->Item(2), e3);
}

TEST(DrawOrder, WithoutSortEntsModelSpaceIsOrderedByElevation) {
  TsgDXFConverter db;
  TsgDXFBlock* model = db.ModelSpaceBlock();
  // The highest entity is added first, so ordering by the z of the boxes has to move it from the
  // front to the end.
  TestEntity* high = AddEntity(model);
  high->box = BoxAt(0, 0, 5);
  TestEntity* flat1 = AddEntity(model);
  flat1->box = BoxAt(0, 0, 0);
  TestEntity* flat2 = AddEntity(model);
  flat2->box = BoxAt(0, 0, 0.0000001);  // equal within 1e-6: keeps its place
  db.SortDrawOrder();
  EXPECT_EQ(model->Item(0), flat1);
  EXPECT_EQ(model->Item(1), flat2);
  EXPECT_EQ(model->Item(2), high);

  // All at one height: nothing moves.
  TsgDXFConverter db2;
  TsgDXFBlock* m2 = db2.ModelSpaceBlock();
  TestEntity* x = AddEntity(m2);
  x->box = BoxAt(0, 0, 1);
  TestEntity* y = AddEntity(m2);
  y->box = BoxAt(0, 0, 1);
  db2.SortDrawOrder();
  EXPECT_EQ(m2->Item(0), x);
}

TEST(CurveResolution, SettingPartsReprepare) {
  TsgDXFConverter db;
  TestEntity* curve = AddEntity(db.ModelSpaceBlock());
  // The use tells which of the two settings an entity's shape depends on. Changing one setting
  // prepares only the entities that use it.
  curve->use = cruCircle;
  TestEntity* spline = AddEntity(db.ModelSpaceBlock());
  spline->use = cruSpline;
  db.SetPartsInCircle(48);  // unchanged: nothing happens
  EXPECT_EQ(curve->prepared, 0);
  db.SetPartsInCircle(96);
  EXPECT_EQ(db.PartsInCircle(), 96);
  EXPECT_EQ(curve->prepared, 1);
  EXPECT_EQ(spline->prepared, 0);
  // A count of 1 is too small for a circle and falls back to the default of 48. That differs from
  // the 96 in force, so the curve is prepared a second time.
  db.SetPartsInCircle(1);
  EXPECT_EQ(db.PartsInCircle(), 48);
  // Zero falls back to 24, which is already in force, so nothing is prepared. Only the 30 below
  // counts.
  db.SetPartsInSpline(0);
  EXPECT_EQ(db.PartsInSpline(), 24);
  db.SetPartsInSpline(30);
  EXPECT_EQ(spline->prepared, 1);
  // In this state the new count is stored but existing entities are left alone: the curve stays at
  // 2 preparations, from the steps to 96 and back to 48.
  db.SetLoadState(TsgLoadState::NoReprepare);
  db.SetPartsInCircle(12);
  EXPECT_EQ(curve->prepared, 2);
  EXPECT_EQ(db.PartsInCircle(), 12);
}

TEST(Lifetime, ClearKeepsTwoLayoutsAndTheHeader) {
  TsgDXFConverter db;
  db.Header().LTScale = 3.0;
  db.SetMaxHandle(0x500);
  db.BeginLoad();
  AddEntity(db.ModelSpaceBlock());
  db.LayerByName("X");
  // Each paper layout gets an entity because EndLoad drops the empty ones; without them the count
  // of 3 below would not be reached.
  AddEntity(db.LayoutAt(1)->Block());
  AddEntity(db.AddLayout(std::make_unique<TsgDXFLayout>())->Block());
  db.EndLoad();
  ASSERT_EQ(db.LayoutCount(), 3);
  db.Clear();
  EXPECT_EQ(db.LoadedCount(), 0);
  EXPECT_EQ(db.LayoutCount(), 2);
  EXPECT_EQ(db.Header().LTScale, 3.0);
  // The largest handle does not go back down, so handles given out after a clear do not repeat
  // earlier ones.
  EXPECT_GE(db.MaxHandle(), 0x500u);
  EXPECT_EQ(db.SectionRoot()->Count(), 0);
  ASSERT_NE(db.SectionByKind(skTables), nullptr);  // still cached
  EXPECT_EQ(db.SectionByKind(skLayers), nullptr);
  // Clear leaves the root empty while the main sections survive outside the tree. This call hangs
  // them back under their owners; sections such as the layer table are gone and are made anew when
  // needed.
  db.EnsureSectionLinks();
  EXPECT_EQ(db.SectionByKind(skTables)->Owner(), db.SectionRoot());
  EXPECT_EQ(db.SectionByKind(skLayouts)->Owner(), db.SectionByKind(skObjects));
  // A second load works on the cleared database.
  db.BeginLoad();
  AddEntity(db.ModelSpaceBlock());
  db.EndLoad();
  // A count of 1 shows that the entity of the first load is gone and only the new one is there.
  EXPECT_EQ(db.ModelSpaceBlock()->Count(), 1);
}

TEST(Lifetime, ReferenceCountFreesAtZero) {
  auto* db = new TsgDXFConverter();
  // Adopt takes over the reference that the creation already counts. Adding another would leave
  // the count at 2 here and the database would not be freed at the end.
  TsgConverterRef a = TsgConverterRef::Adopt(db);
  {
    TsgConverterRef b = a;
    EXPECT_EQ(db->RefCount(), 2);
  }
  EXPECT_EQ(db->RefCount(), 1);
  db->BeginLoad();
  // Released during a load: the load ends and the database is freed (the
  // leak checker of the sanitizer build would report it otherwise).
}

TEST(Misc, FontSearchPathAndSubstitution) {
  // Separators that entries bring along are evened out: "/b;" does not get a second semicolon and
  // the leading ones before "/c" vanish, so each folder ends in exactly one.
  EXPECT_EQ(TsgDXFConverter::BuildFontSearchPath({"/a", "", "/b;"}, ";;/c"), "/a;/b;/c;");
  EXPECT_EQ(TsgDXFConverter::BuildFontSearchPath({}, ""), "");
  TsgDXFConverter db;
  std::string face;
  db.FontSubstitute("x", true, face);
  EXPECT_EQ(face, "Arial Unicode MS");
  // Until a handler is set the database supplies a built-in face. The handler receives the name by
  // reference and its choice is what the caller gets.
  db.OnFontSubstitute = [](std::string_view, bool, std::string& f) { f = "DejaVu Sans"; };
  db.FontSubstitute("x", false, face);
  EXPECT_EQ(face, "DejaVu Sans");
}

TEST(Misc, LayoutBlockNames) {
  EXPECT_EQ(TsgDXFLayout::BlockNameOfIndex(4), "*PAPER_SPACE2");
  // The prefix may be "$" or "*" and case does not matter. Suffix 3 belongs to layout 5, since
  // index 0 is the model and index 1 has no suffix.
  EXPECT_EQ(TsgDXFLayout::IndexOfBlockName("$Paper_Space3"), 5);
  EXPECT_EQ(TsgDXFLayout::IndexOfBlockName("*MODEL_SPACE"), 0);
  EXPECT_EQ(TsgDXFLayout::IndexOfBlockName("*PAPER_SPACE"), 1);
  // A suffix must be a number that fits: letters are refused, and a value too large for an int
  // gives -1 instead of wrapping round to some valid index.
  EXPECT_EQ(TsgDXFLayout::IndexOfBlockName("*PAPER_SPACEX"), -1);
  EXPECT_EQ(TsgDXFLayout::IndexOfBlockName("*PAPER_SPACE99999999999999"), -1);
}

TEST(Misc, ActiveViewMatrix) {
  TsgDXFConverter db;
  db.SetYUpDevice(true);
  EXPECT_EQ(db.ViewMatrix().YAxis.y, 1.0);
  TsgDXFVport* vp = db.ActiveVPort();
  ASSERT_NE(vp, nullptr);
  EXPECT_EQ(vp->Name(), "*ACTIVE");
  vp->ViewHeight = 10;
  vp->SetViewDirection({0, 0, -1});
  // The view port was changed in place. It is set as active again before the matrix is read, so
  // that the matrix reflects the new direction.
  db.SetActiveVPort(vp);
  // Seen from below, x is mirrored.
  EXPECT_DOUBLE_EQ(db.ViewMatrix().XAxis.x, -1.0);
  db.SetYUpDevice(false);
  // The device direction alone flips y: 1 with y pointing up, -1 with y pointing down.
  EXPECT_DOUBLE_EQ(db.ViewMatrix().YAxis.y, -1.0);
}

}  // namespace
}  // namespace plotwright

namespace plotwright {
namespace {

TEST(Robustness, DeeplyNestedContainersNeedNoDeepStack) {
  // A chain of 100,000 dictionaries, as a hostile file could describe.
  auto db = std::make_unique<TsgDXFConverter>();
  TsgDXFEntity* parent = db->SectionByKind(skObjects);
  TsgDXFEntity* deepest = nullptr;
  for (int i = 0; i < 100000; ++i) {
    auto d = std::make_unique<TsgDXFDictionary>();
    d->SetHandle(0x1000 + static_cast<std::uint64_t>(i));
    deepest = d.get();
    TsgEntityPtr p = std::move(d);
    ASSERT_GE(parent->Add(p), 0);
    parent = deepest;
  }
  // The flag asks for a search through all levels. Searching, resolving, loading and freeing each
  // have to walk the tree in a loop, since one stack frame per level could exhaust the stack at
  // this depth.
  EXPECT_EQ(db->SectionByKind(skObjects)->FindByHandle(0x1000 + 99999, true), deepest);
  EXPECT_EQ(deepest->Converter(), db.get());
  db->ResolveReferences();
  db->LoadAll();
  db.reset();  // freeing the chain must not recurse either
}

}  // namespace
}  // namespace plotwright


namespace plotwright {
namespace {

TEST(DrawOrder, ReorderedPaperSpaceKeepsItsViewportsNumbered) {
  TsgDXFConverter db;
  TsgDXFBlock* paper = db.LayoutAt(1)->Block();
  std::vector<TsgDXFViewport*> vps;
  // The viewports are added with the smallest handle in the middle, so neither the first nor the
  // last position can pass for the rule that picks number 0.
  for (std::uint64_t h : {0x30u, 0x20u, 0x40u}) {
    auto vp = std::make_unique<TsgDXFViewport>();
    vp->SetHandle(h);
    vps.push_back(vp.get());
    TsgEntityPtr p = std::move(vp);
    paper->Add(p);
  }
  EXPECT_EQ(vps[1]->Number(), 0);  // smallest handle frames the sheet
  auto dict = std::make_unique<TsgDXFDictionary>();
  dict->SetName("SORTENTS");
  auto table = std::make_unique<TsgDXFSortEntsTable>();
  table->SetBlockRecord(paper->BlockRecord());
  table->Handles = {0x30, 0x20, 0x40};
  // The keys reverse the order of adding: 0x40 sorts as 1, 0x20 as 2 and 0x30 as 3, so the
  // viewport added last comes to the front.
  table->SortHandles = {0x3, 0x2, 0x1};
  TsgEntityPtr t = std::move(table);
  dict->Add(t);
  TsgEntityPtr d = std::move(dict);
  db.SectionByKind(skObjects)->Add(d);
  db.SortDrawOrder();
  EXPECT_EQ(paper->Item(0), vps[2]);
  // Moving the items must not renumber by position. Number 0 stays with handle 0x20, now in the
  // middle, and the other two keep distinct numbers above 0.
  EXPECT_EQ(vps[1]->Number(), 0);
  EXPECT_GT(vps[0]->Number(), 0);
  EXPECT_GT(vps[2]->Number(), 0);
  EXPECT_NE(vps[0]->Number(), vps[2]->Number());
}

}  // namespace
}  // namespace plotwright

namespace plotwright {
namespace {

TEST(Misc, DefaultLayoutIsPaperIsComputedOnce) {
  TsgDXFConverter db;
  db.Header().TileMode = 0;
  // The first call decides from the header and keeps the answer. It has to come before the purge,
  // which removes the paper layout that the answer refers to.
  EXPECT_TRUE(db.DefaultLayoutIsPaper());
  db.PurgeLayouts(true);  // one layout left; the answer stays
  EXPECT_TRUE(db.DefaultLayoutIsPaper());
  TsgDXFConverter modelFirst;
  EXPECT_FALSE(modelFirst.DefaultLayoutIsPaper());
}

}  // namespace
}  // namespace plotwright
