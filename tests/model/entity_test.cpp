/*
 * Exercises entities, layers, line types, colour resolution, counted table references and extended
 * data through small in-memory objects. Tests that need tables build a TsgDXFConverter and take
 * layers from it; the others work on bare entities and call Prepare with a null converter. The
 * colour tests climb from an entity through its insert and the parents of that insert. The
 * reference tests follow one layer through table, entity and link, counting destructor runs to see
 * when it is freed. That counter is a global, so each test using it sets it to zero first.
 */
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <tuple>

#include "model/converter.h"
#include "model/extended_data.h"
#include "model/inserts.h"
#include "model/tables.h"
#include "test_entities.h"

namespace plotwright {
namespace {

using testing::TestEntity;

// Swaps the red and blue bytes and leaves green in place, because resolved colours keep red in the
// lowest byte. Rgb(0xFF0000) gives 0x0000FF and Rgb(0xFFFF00) gives 0x00FFFF.
std::uint32_t Rgb(std::uint32_t rrggbb) {
  return ((rrggbb >> 16) & 0xFF) | (rrggbb & 0xFF00) | ((rrggbb & 0xFF) << 16);
}

// Lets a test choose the class name from which DefaultName derives its answer. It keeps only the
// pointer, so the string must outlive the probe; the literals used below do.
class NamedProbe : public TsgDXFEntity {
 public:
  explicit NamedProbe(const char* cls) : cls_(cls) {}
  const char* ClassName() const override { return cls_; }

 private:
  const char* cls_;
};

TEST(Entity, DefaultNameStripsTheClassPrefix) {
  // Prefixes of different lengths: six characters go from TsgDXFLine but only three from
  // TsgMLineStyle. A name without such a prefix, like TFoo, comes back whole.
  const std::pair<const char*, const char*> cases[] = {
      {"TsgDXFLine", "Line"}, {"TsgCADHatch", "Hatch"}, {"TsgMLineStyle", "MLineStyle"},
      {"Tsg2DArc", "hArc"},   {"TFoo", "TFoo"},         {"TsgDXFLayer", "Layer"},
  };
  for (const auto& [cls, name] : cases) EXPECT_EQ(NamedProbe(cls).DefaultName(), name) << cls;
  EXPECT_EQ(TsgDXFLayer().DefaultName(), "Layer");
}

TEST(Entity, BaseDefaults) {
  TsgDXFEntity e;
  EXPECT_EQ(e.Kind(), ceEntity);
  EXPECT_EQ(e.Handle(), 0u);
  EXPECT_EQ(e.LineWeight(), -1.0);
  EXPECT_EQ(e.LineTypeScale(), 1.0);
  EXPECT_TRUE(e.IsVisible());
  EXPECT_EQ(e.Name(), "Entity");
  EXPECT_EQ(e.ColorValue(), ByLayerColor);
  EXPECT_EQ(e.Converter(), nullptr);
  EXPECT_TRUE(e.IsSolidPattern());
  TsgEntityPtr child = std::make_unique<TsgDXFEntity>();
  EXPECT_EQ(e.Add(child), -1);
  EXPECT_NE(child, nullptr);  // refused: the caller keeps it
}

TEST(Entity, ExtrusionNearUnitZIsNotStored) {
  TsgDXFPenLine e;
  // The tiny excess over 1 counts as the default direction, so nothing is stored and the getter
  // answers exactly 1.0.
  e.SetExtrusion({0, 0, 1.0000000001});
  EXPECT_FALSE(e.HasExtrusion());
  EXPECT_EQ(e.GetExtrusion().z, 1.0);
  e.SetExtrusion({0, 0, -1});
  EXPECT_TRUE(e.HasExtrusion());
  // Setting the default again must also drop the direction stored before.
  e.SetExtrusion({0, 0, 1});
  EXPECT_FALSE(e.HasExtrusion());
}

TEST(Entity, PreparingTwiceConvertsTheObjectPointOnce) {
  TsgDXFPenLine e;
  e.SetExtrusion({0, 0, -1});
  e.SetPoint({2, 3, 4});
  e.Prepare(nullptr);
  const TFPoint once = e.Point();
  EXPECT_DOUBLE_EQ(once.x, -2.0);  // OCS of (0,0,-1): x axis is (-1,0,0)
  EXPECT_DOUBLE_EQ(once.y, 3.0);
  EXPECT_DOUBLE_EQ(once.z, -4.0);
  // A second conversion would flip the signs again and turn x = -2 back into 2, so Prepare has to
  // leave an already converted point alone.
  e.Prepare(nullptr);
  EXPECT_DOUBLE_EQ(e.Point().x, once.x);
  EXPECT_DOUBLE_EQ(e.Point().z, once.z);
}

TEST(Entity, DefaultLineWeightOnlyReplacesByLayer) {
  TsgDXFPenLine e;
  // The argument is in hundredths: 25 becomes a weight of 0.25. After that the weight is no longer
  // by layer, so the later 50 has no effect.
  e.SetDefaultLineWeight(25);
  EXPECT_DOUBLE_EQ(e.LineWeight(), 0.25);
  e.SetDefaultLineWeight(50);
  EXPECT_DOUBLE_EQ(e.LineWeight(), 0.25);
}

TEST(Entity, BoxCorners) {
  TestEntity e;
  // The first corner holds the larger y and the second the smaller, so the box spans x 0 to 1, y 0
  // to 2 and z 0 to 3.
  e.box = TFRect{{0, 2, 0}, {1, 0, 3}};
  std::set<std::tuple<double, double, double>> seen;
  int calls = 0;
  auto collect = [&](const TFPoint& p) {
    seen.insert({p.x, p.y, p.z});
    ++calls;
  };
  e.EnumBoxPoints(false, collect);
  // Without the full set only two corners are reported. The next call adds eight, which makes ten
  // calls in total, yet the set stays at eight because those two are among them.
  EXPECT_EQ(calls, 2);
  e.EnumBoxPoints(true, collect);
  EXPECT_EQ(calls, 10);
  EXPECT_EQ(seen.size(), 8u);
}

TEST(Entity, VisibilityFollowsTheLayer) {
  TsgDXFLayer layer;
  TestEntity e;
  e.SetLayer(&layer);
  EXPECT_TRUE(e.IsVisible());
  layer.SetFrozen(true);
  EXPECT_FALSE(e.IsVisible());  // even though the entity's own flag says visible
  EXPECT_TRUE(e.Visible());
  layer.SetFrozen(false);
  layer.SetOn(false);
  EXPECT_FALSE(e.IsVisible());
  layer.SetOn(true);
  e.SetVisible(false);
  EXPECT_FALSE(e.IsVisible());
  // Hiding the entity sets bit 0x80 in its flags, so the bit means invisible, not visible.
  EXPECT_EQ(e.Flags() & 0x80u, 0x80u);
  e.SetLayer(nullptr);
}

TEST(Layer, PrepareTurnsNegativeColourIntoOff) {
  TsgDXFLayer layer;
  // The sign carries the on/off state and the magnitude the colour: -3 becomes colour 3 on a layer
  // that is off.
  layer.SetColor(TsgColorCAD::FromIndex(-3));
  layer.Prepare(nullptr);
  EXPECT_FALSE(layer.Visible());
  EXPECT_EQ(layer.GetColor().Value, 3);
}

TEST(Layer, FlagsAndPlotting) {
  TsgDXFLayer layer;
  // This name alone stops plotting, with the plot flag untouched; renaming the layer makes it plot
  // again.
  layer.SetName("defpoints");
  EXPECT_FALSE(layer.IsPlotting());
  layer.SetName("WALLS");
  EXPECT_TRUE(layer.IsPlotting());
  layer.SetPlotFlag(false);
  EXPECT_FALSE(layer.IsPlotting());
  layer.SetXrefLink(true);
  // Both bits of 0x30 are set and cleared together, hence the comparison with the whole mask.
  EXPECT_EQ(layer.Flags() & 0x30u, 0x30u);
  layer.SetXrefLink(false);
  EXPECT_EQ(layer.Flags() & 0x30u, 0u);
  // Giving the layer this name freezes it, without a call to SetFrozen.
  layer.SetName("*adsk_constraints");
  EXPECT_TRUE(layer.Frozen());
  EXPECT_EQ(TsgDXFLayer().GetColor().Value, 7);
  // A new layer starts at -3, not at the -1 of a plain entity, where -1 means by layer.
  EXPECT_EQ(TsgDXFLayer().LineWeight(), -3.0);
}

TEST(LineType, SpecialNamesTakeTheirFixedSpelling) {
  TsgDXFLineType lt;
  lt.SetName("ByLayer");
  EXPECT_EQ(lt.Name(), "BYLAYER");
  lt.SetName("continuous");
  EXPECT_EQ(lt.Name(), "CONTINUOUS");
  lt.SetName("byblock");
  EXPECT_EQ(lt.Name(), "BYBLOCK");
  lt.SetName("Dashed");
  EXPECT_EQ(lt.Name(), "Dashed");
  // The sign of the scale is dropped, so -2 is kept as 2.
  lt.SetLineTypeScale(-2.0);
  EXPECT_DOUBLE_EQ(lt.Lines().Scale(), 2.0);
}

TEST(LineType, PatternPrepared) {
  TsgDXFLineType lt;
  lt.SetName("DOT");
  // A zero entry is a dot and a negative one a gap, so the length is 0 + 0.25 = 0.25.
  lt.Lines().SetDashes({0.0, -0.25});
  lt.Prepare(nullptr);
  EXPECT_TRUE(lt.Lines().IsDotPattern());
  EXPECT_DOUBLE_EQ(lt.Lines().PatternLength(), 0.25);
  EXPECT_FALSE(lt.IsSolidPattern());

  TsgDXFLineType cont;
  cont.SetName("Continuous");
  // The continuous type must stay solid, so Prepare discards even dashes set explicitly.
  cont.Lines().SetDashes({1.0, -1.0});
  cont.Prepare(nullptr);
  EXPECT_TRUE(cont.Lines().Entries().empty());
  EXPECT_TRUE(cont.IsSolidPattern());
}

// --- colour resolution ------------------------------------------------------

class ResolveColorTest : public ::testing::Test {
 protected:
  // LayerByName supplies a layer even for a name the converter has not met, so the result is used
  // without a null check. The converter's table owns it; asking for the same name again recolours
  // the same layer.
  TsgDXFLayer* Layer(const char* name, int index) {
    TsgDXFLayer* l = db.LayerByName(name);
    l->SetColor(TsgColorCAD::FromIndex(index));
    return l;
  }
  // As a fixture member it outlives the entities and inserts local to a test body, so their layer
  // pointers stay valid until those are gone.
  TsgDXFConverter db;
};

TEST_F(ResolveColorTest, ByLayerTakesTheLayerColour) {
  TestEntity e;
  e.SetLayer(Layer("GREEN", 3));
  EXPECT_EQ(ResolveColor(&e, nullptr), static_cast<TsgColorValue>(Rgb(0x00FF00)));
  e.SetLayer(Layer("WHITE", 7));
  // Index 7 resolves to the special foreground value, not to a fixed RGB.
  EXPECT_EQ(ResolveColor(&e, nullptr), ForegroundColor);
  e.SetLayer(nullptr);
}

TEST_F(ResolveColorTest, ByBlockThroughAByBlockInsertIsForeground) {
  TestEntity e;
  e.SetLayer(Layer("0", 7));
  // Index 0 means by block: the colour is taken from the insert. That insert is by block too and
  // has no parent, so the search ends at the foreground colour.
  e.SetColor(TsgColorCAD::FromIndex(0));
  TsgDXFInsert insert;
  insert.SetLayer(db.LayerByName("0"));
  insert.SetColor(TsgColorCAD::FromIndex(0));
  EXPECT_EQ(ResolveColor(&e, &insert), ForegroundColor);
  insert.SetColor(TsgColorCAD::FromIndex(1));
  EXPECT_EQ(ResolveColor(&e, &insert), static_cast<TsgColorValue>(Rgb(0xFF0000)));
  e.SetLayer(nullptr);
  insert.SetLayer(nullptr);
}

TEST_F(ResolveColorTest, ByLayerOnLayerZeroTakesTheInsertLayer) {
  TestEntity e;
  e.SetLayer(Layer("0", 7));
  TsgDXFInsert insert;
  // Layer 0 stands for the layer of the insert here, so the result is blue from A (index 5), not
  // the foreground colour of layer 0 itself.
  insert.SetLayer(Layer("A", 5));
  EXPECT_EQ(ResolveColor(&e, &insert), static_cast<TsgColorValue>(Rgb(0x0000FF)));
  e.SetLayer(nullptr);
  insert.SetLayer(nullptr);
}

TEST_F(ResolveColorTest, ByBlockWalksNestedInserts) {
  // Entity by block, inside an inner insert by block on layer 0, drawn
  // through an outer insert coloured 2 (yellow).
  TestEntity e;
  e.SetLayer(Layer("0", 7));
  e.SetColor(TsgColorCAD::FromIndex(0));
  TsgDXFInsert outer, inner;
  outer.SetColor(TsgColorCAD::FromIndex(2));
  outer.SetLayer(Layer("B", 4));
  inner.SetColor(TsgColorCAD::FromIndex(0));
  inner.SetLayer(db.LayerByName("0"));
  // This link is what lets the search go on past the inner insert: entity 0, inner 0, outer 2.
  inner.SetParentInsert(&outer);
  EXPECT_EQ(ResolveColor(&e, &inner), static_cast<TsgColorValue>(Rgb(0xFFFF00)));
  // By layer all the way: the effective layer of the chain is B (cyan).
  inner.SetColor(TsgColorCAD::FromIndex(256));
  outer.SetColor(TsgColorCAD::FromIndex(256));
  e.SetColor(TsgColorCAD::FromIndex(256));
  EXPECT_EQ(ResolveColor(&e, &inner), static_cast<TsgColorValue>(Rgb(0x00FFFF)));
  e.SetLayer(nullptr);
  inner.SetLayer(nullptr);
  outer.SetLayer(nullptr);
}

TEST_F(ResolveColorTest, ExplicitColourWithoutLayerIsKept) {
  TestEntity e;
  e.SetColor(TsgColorCAD::FromRGB(0x102030));
  // An RGB colour comes back as given, without the byte swap that Rgb makes for the index colours.
  EXPECT_EQ(ResolveColor(&e, nullptr), 0x102030);
  e.SetColor(TsgColorCAD::FromIndex(256));
  // By layer with no layer to ask falls back to the foreground.
  EXPECT_EQ(ResolveColor(&e, nullptr), ForegroundColor);
}

// --- counted references -----------------------------------------------------

int gLayersFreed = 0;
// Behaves as an ordinary layer but records its destruction, the one sign of freeing that can be
// checked without touching freed memory.
class CountedLayer : public TsgDXFLayer {
 public:
  ~CountedLayer() override { ++gLayersFreed; }
};

TEST(TableItem, ExtractedLayerIsFreedWithItsLastReference) {
  gLayersFreed = 0;
  TsgDXFConverter db;
  TsgDXFEntity* table = db.SectionByKind(skLayers);
  // The layer section may not exist until a first layer is requested, so asking for layer 0 brings
  // it into being.
  if (!table) {
    db.LayerByName("0");
    table = db.SectionByKind(skLayers);
  }
  ASSERT_NE(table, nullptr);
  auto owned = std::make_unique<CountedLayer>();
  // The raw pointer is kept because ownership passes to the table; it may be used only while the
  // table or a reference keeps the layer alive.
  CountedLayer* layer = owned.get();
  layer->SetName("TEMP");
  TsgEntityPtr p = std::move(owned);
  ASSERT_GE(table->Add(p), 0);

  auto e1 = std::make_unique<TestEntity>();
  auto e2 = std::make_unique<TestEntity>();
  e1->SetLayer(layer);
  e2->SetLayer(layer);
  // Two entities give a count of two: membership in the table is not counted.
  EXPECT_EQ(layer->NameHolder()->RefCount, 2);

  // Disposing of the extracted layer must not free it while entities refer to it. From here the
  // references alone keep it alive, and the last one to go frees it.
  DisposeEntity(table->Extract(table->IndexOf(layer)));
  EXPECT_EQ(gLayersFreed, 0);
  EXPECT_EQ(db.FindLayer("TEMP"), nullptr);
  e1.reset();
  EXPECT_EQ(gLayersFreed, 0);
  EXPECT_EQ(e2->Layer()->Name(), "TEMP");
  e2->SetLayer(nullptr);
  EXPECT_EQ(gLayersFreed, 1);
}

TEST(TableItem, ClearingTheTableKeepsReferencedLayersAlive) {
  gLayersFreed = 0;
  // Declared outside the inner block so that the entity, and with it its reference, outlives the
  // converter.
  auto e = std::make_unique<TestEntity>();
  {
    TsgDXFConverter db;
    db.LayerByName("0");
    TsgDXFEntity* table = db.SectionByKind(skLayers);
    auto owned = std::make_unique<CountedLayer>();
    CountedLayer* layer = owned.get();
    layer->SetName("KEEP");
    TsgEntityPtr p = std::move(owned);
    table->Add(p);
    auto unused = std::make_unique<CountedLayer>();
    unused->SetName("GONE");
    p = std::move(unused);
    table->Add(p);
    e->SetLayer(layer);
    table->ClearChildren(true);
    EXPECT_EQ(gLayersFreed, 1);  // only the unreferenced one
    EXPECT_EQ(e->Layer()->Name(), "KEEP");
  }
  // Destroying the converter must not free the layer still in use; only the release of the entity
  // brings the count to two.
  EXPECT_EQ(gLayersFreed, 1);
  e.reset();
  EXPECT_EQ(gLayersFreed, 2);
}

TEST(TableItem, LinksResolveByNameHandleAndIndex) {
  TsgDXFConverter db;
  TsgDXFLayer* a = db.LayerByName("A");
  TsgDXFLayer* b = db.LayerByName("B");
  a->SetHandle(0x51);
  b->SetHandle(0x52);
  TsgDXFEntity* table = db.SectionByKind(skLayers);

  TsgTableItem byName, byHandle, byIndex, missing;
  // Lower case on purpose: the layer is named A, so matching by name ignores case.
  byName.SetLink(TsgLinkObject::ByName("a"));
  byHandle.SetLink(TsgLinkObject::ByHandle(0x52));
  byIndex.SetLink(TsgLinkObject::ByIndex(table->IndexOf(a)));
  missing.SetLink(TsgLinkObject::ByHandle(0x99));
  // Get does not resolve a pending link by itself; ResolveLink must be called with the table
  // first.
  EXPECT_EQ(byName.Get(), nullptr);
  EXPECT_TRUE(byName.ResolveLink(table));
  EXPECT_TRUE(byHandle.ResolveLink(table));
  EXPECT_TRUE(byIndex.ResolveLink(table));
  EXPECT_FALSE(missing.ResolveLink(table));
  EXPECT_EQ(byName.Get(), a);
  EXPECT_EQ(byHandle.Get(), b);
  EXPECT_EQ(byIndex.Get(), a);
  // The name link and the index link both ended at this layer, and each resolved item holds one
  // count.
  EXPECT_EQ(a->NameHolder()->RefCount, 2);
}

TEST(TableItem, LinksToCommonNamesStayIndependent) {
  TsgDXFConverter db;
  TsgDXFLayer* zero = db.LayerByName("0");
  TsgDXFLayer* other = db.LayerByName("Walls");
  TsgDXFEntity* table = db.SectionByKind(skLayers);
  for (const char* name : {"0", "Walls"}) {
    SCOPED_TRACE(name);
    TsgLinkObject link = TsgLinkObject::ByName(name);
    // Held by pointer so that it can be destroyed in the middle of the test while the second item
    // lives on.
    auto first = std::make_unique<TsgTableItem>();
    TsgTableItem second;
    first->SetLink(link);
    second.SetLink(link);
    ASSERT_TRUE(first->HasLink() && second.HasLink());
    EXPECT_EQ(first->Link()->Name, name);
    first.reset();  // the other item's link survives
    ASSERT_TRUE(second.HasLink());
    EXPECT_EQ(second.Link()->Name, name);
    EXPECT_TRUE(second.ResolveLink(table));
    // Resolving uses the link up: the item now holds a counted record in its place.
    EXPECT_FALSE(second.HasLink());
    EXPECT_EQ(second.Get(), std::string(name) == "0" ? zero : other);
    EXPECT_EQ(second.Get()->NameHolder()->RefCount, 1);
    // A link replaces a record and drops its count.
    second.SetLink(link);
    EXPECT_EQ(second.Get(), nullptr);
    // A count of zero does not free this layer, since the table still owns it.
    EXPECT_EQ((std::string(name) == "0" ? zero : other)->NameHolder()->RefCount, 0);
  }
}

TEST(Entity, ColourBookAndRarelySetValuesRoundTrip) {
  TsgDXFPenLine e;
  EXPECT_EQ(e.LineTypeScale(), 1.0);
  EXPECT_EQ(e.LineWeight(), fLineWeightByLayer);
  EXPECT_EQ(e.OwnedGroup(), nullptr);

  TsgColorCAD booked = TsgColorCAD::FromRGB(0x123456);
  booked.SetBookName("RAL CLASSIC$RAL 1000");
  e.SetColor(booked);
  e.SetLineTypeScale(2.5);
  e.SetLineWeight(0.35);
  ASSERT_NE(e.CreateOwnedGroup(), nullptr);

  TsgDXFPenLine copy;
  copy.Assign(e);
  // Source and copy go through the same checks, so Assign must carry over the book name, scale and
  // weight without disturbing the source.
  for (const TsgDXFPenLine* x : {&e, &copy}) {
    EXPECT_EQ(x->GetColor().Kind, TsgColorKind::RGB);
    EXPECT_EQ(x->GetColor().Value, 0x123456);
    EXPECT_EQ(x->GetColor().BookName(), "RAL CLASSIC$RAL 1000");
    EXPECT_EQ(x->LineTypeScale(), 2.5);
    EXPECT_EQ(x->LineWeight(), 0.35);
  }
  EXPECT_EQ(copy.OwnedGroup(), nullptr);  // sub-objects are not copied

  // Back to the usual values: nothing of the old ones is answered.
  e.SetColor(TsgColorCAD::FromIndex(3));
  e.SetLineTypeScale(1.0);
  e.SetLineWeight(fLineWeightByLayer);
  EXPECT_TRUE(e.GetColor().BookName().empty());
  EXPECT_EQ(e.GetColor().Value, 3);
  EXPECT_EQ(e.LineTypeScale(), 1.0);
  EXPECT_EQ(e.LineWeight(), fLineWeightByLayer);
  // Returning the other values to their defaults must not discard the group, which goes only when
  // freed explicitly.
  EXPECT_NE(e.OwnedGroup(), nullptr);
  e.FreeOwnedGroup();
  EXPECT_EQ(e.OwnedGroup(), nullptr);
}

// --- extended data ------------------------------------------------------------

TEST(ExtendedData, ItemsStringsAndPointLists) {
  TsgCADExtendedData x;
  x.AddString(1000, std::string(300, 'x'));
  // Strings are cut to 250 bytes: 50 of the 300 are dropped.
  EXPECT_EQ(x.Item(0).Bytes.size(), 250u);
  x.AddPointList({{1, 2, 3}, {4, 5, 6}});
  std::vector<TFPoint> pts;
  // The list takes one count item (1071) and then one 1010 item per point. Reading starts at the
  // count and returns the index after the last point: 1 + 1 + 2 = 4.
  EXPECT_EQ(x.ReadPointList(1, pts), 4);
  ASSERT_EQ(pts.size(), 2u);
  EXPECT_EQ(pts[1].y, 5.0);
  EXPECT_EQ(x.Item(1).Code, 1071);
  EXPECT_EQ(x.Item(2).Code, 1010);

  // A count that claims more points than follow stops at the end.
  TsgCADExtendedData bad;
  bad.AddInt(1071, 1000000);
  bad.AddPoint(1010, {1, 1, 1});
  // Item 0 is the count and item 1 the only point, so reading ends at index 2. The vector still
  // held two points from before; a size of one shows that it is replaced, not appended to.
  EXPECT_EQ(bad.ReadPointList(0, pts), 2);
  EXPECT_EQ(pts.size(), 1u);
}

TEST(ExtendedData, SortedAndByCodeLookup) {
  TsgCADExtendedData x;
  // With sorting on, the codes added as 40, 10, 40, 20 are stored as 10, 20, 40, 40, which puts
  // the first 40 at index 2.
  x.SetFlags(kExtDataSorted | kExtDataByCode);
  x.AddInt(40, 4);
  x.AddInt(10, 1);
  x.AddInt(40, 5);
  x.AddDouble(20, 2.5);
  EXPECT_EQ(x.Item(0).Code, 10);
  EXPECT_EQ(x.Item(2).Code, 40);
  EXPECT_EQ(x.Item(2).Int, 4);  // equal codes keep their order
  ASSERT_NE(x.Find(20), nullptr);
  EXPECT_EQ(x.Find(20)->X, 2.5);
  // A code that is absent gives null, so callers must test the result before using it.
  EXPECT_EQ(x.Find(99), nullptr);
}

}  // namespace
}  // namespace plotwright
