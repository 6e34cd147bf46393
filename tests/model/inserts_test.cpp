// Block references: matrices, boxes, arrays, clips, attributes, the drawing
// traversal with its cycle guards, and external references.
#include "model/inserts.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "kernel/geometry.h"
#include "model/blocks.h"
#include "model/converter.h"
#include "model/curves.h"
#include "model/iterate.h"
#include "model/xref.h"

namespace plotwright {
namespace {

constexpr double kEps = 1e-9;

void ExpectPoint(const TFPoint& p, double x, double y, double z = 0.0) {
  EXPECT_NEAR(p.x, x, kEps);
  EXPECT_NEAR(p.y, y, kEps);
  EXPECT_NEAR(p.z, z, kEps);
}

// An attribute or attribute definition with just the data inserts use.
class FakeAttrib : public TsgDXFCustomVertex, public TsgAttributeAccess {
 public:
  // The position is not a parameter: it lives in the inherited point_, so Point and AttribPoint
  // report the same value.
  FakeAttrib(TsgCADEntityKind kind, std::string tag, std::uint32_t flags = 0)
      : kind_(kind), tag_(std::move(tag)), flags_(flags) {}
  TsgCADEntityKind Kind() const override { return kind_; }
  // One unit wide and without height, which is enough to give a usable box without any text
  // layout.
  TFRect GetBox() const override {
    return MakeFRect(point_.x, point_.y, 0, point_.x + 1, point_.y, 0);
  }
  std::string AttribTag() const override { return tag_; }
  std::string AttribValue() const override { return value; }
  std::uint32_t AttribFlags() const override { return flags_; }
  TFPoint AttribPoint() const override { return point_; }
  void SetAttribPoint(const TFPoint& p) override { point_ = p; }
  bool HasAttribPoint2() const override { return hasPoint2; }
  TFPoint AttribPoint2() const override { return point2; }
  void SetAttribPoint2(const TFPoint& p) override { point2 = p; }
  double AttribRotation() const override { return rotation; }
  void SetAttribRotation(double r) override { rotation = r; }
  double AttribHeight() const override { return height; }
  void SetAttribHeight(double h) override { height = h; }
  double AttribWidthFactor() const override { return widthFactor; }
  void SetAttribWidthFactor(double w) override { widthFactor = w; }
  void SetMatchedOnce(bool m) override { matchedOnce = m; }

  std::string value = "v";
  bool hasPoint2 = false;
  TFPoint point2{0, 0, 0};
  double rotation = 0;
  double height = 1;
  double widthFactor = 1;
  bool matchedOnce = false;

 private:
  TsgCADEntityKind kind_;
  std::string tag_;
  std::uint32_t flags_;
};

// The converter owns whatever the helpers create, so the raw pointers they return stay usable for
// as long as the fixture lives. The helpers only build the structure; matrices and boxes come from
// a later load.
struct Fixture {
  TsgDXFConverter db;

  TsgDXFBlock* NewBlock(const std::string& name) {
    auto block = std::make_unique<TsgDXFBlock>();
    block->SetName(name);
    // The raw pointer has to be taken before the move empties the unique_ptr.
    TsgDXFBlock* raw = block.get();
    db.SectionByKind(skBlocks)->Add(std::move(block));
    return raw;
  }
  static TsgDXFLine* AddLine(TsgDXFEntity* owner, TFPoint a, TFPoint b) {
    auto line = std::make_unique<TsgDXFLine>();
    line->SetPoint(a);
    line->SetPoint1(b);
    TsgDXFLine* raw = line.get();
    owner->Add(std::move(line));
    return raw;
  }
  // T lets the same helper build array and clip inserts. The block is borrowed by the insert,
  // while the insert itself belongs to the owner it is added to.
  template <typename T = TsgDXFInsert>
  static T* AddInsert(TsgDXFEntity* owner, TsgDXFBlock* block, TFPoint at = {0, 0, 0}) {
    auto insert = std::make_unique<T>();
    insert->SetBlock(block);
    insert->SetPoint(at);
    T* raw = insert.get();
    owner->Add(std::move(insert));
    return raw;
  }
  TsgDXFBlock* Model() { return db.LayoutAt(0)->Block(); }
};

// One step of the traversal. The matrix is a copy, because the traversal changes its current
// matrix as it goes down into inserts and back.
struct Visit {
  TsgDXFEntity* entity;
  TFMatrix matrix;
  const TsgDXFInsert* insert;
};

TsgCADIterate Recorder(std::vector<Visit>& visits) {
  TsgCADIterate params;
  params.OnEnter = [&visits, &params](TsgDXFEntity& e) {
    visits.push_back({&e, params.Matrix, params.Insert});
    return true;
  };
  return params;
}

// Counts visits and not distinct entities: a line drawn through two inserts counts twice.
int CountKind(const std::vector<Visit>& visits, TsgCADEntityKind kind) {
  int n = 0;
  for (const Visit& v : visits) n += v.entity->Kind() == kind;
  return n;
}

TEST(Inserts, MatrixWithExtrusionRotationAndNonUniformScale) {
  Fixture f;
  TsgDXFBlock* block = f.NewBlock("B");
  block->SetBasePoint({1, 1, 0});
  Fixture::AddLine(block, {2, 1, 0}, {1, 2, 0});
  TsgDXFInsert* insert = Fixture::AddInsert(f.Model(), block, {10, 0, 0});
  // The downward normal mirrors x, so the insertion point (10, 0) lies at (-10, 0) in the world.
  insert->SetExtrusion({0, 0, -1});
  insert->SetScale({2, 3, 1});
  insert->SetRotation(90);
  f.db.LoadEntity(insert);
  // p -> OCSToWCS(Point) + R(90, extrusion) * (Scale * (p - base))
  ExpectPoint(TransformPoint({2, 1, 0}, insert->Matrix()), -10, 2);
  // (1, 2) becomes (0, 1), then (0, 3), then (-3, 0) after the turn; the mirrored x makes that +3,
  // giving (-7, 0). Unequal scales show up a wrong order of scaling and turning.
  ExpectPoint(TransformPoint({1, 2, 0}, insert->Matrix()), -7, 0);
  const TFRect box = insert->GetBox();
  EXPECT_NEAR(box.Left(), -10, kEps);
  EXPECT_NEAR(box.Right(), -7, kEps);
  EXPECT_NEAR(box.Top(), 2, kEps);
  EXPECT_NEAR(box.Bottom(), 0, kEps);
  // No layer was set, so the entity falls back to layer 0.
  EXPECT_EQ(insert->Layer()->Name(), "0");
}

TEST(Inserts, EmptyBlockGivesEmptyBoxAndDrawsNothing) {
  Fixture f;
  TsgDXFBlock* block = f.NewBlock("EMPTY");
  TsgDXFInsert* insert = Fixture::AddInsert(f.Model(), block);
  f.db.LoadEntity(insert);
  EXPECT_TRUE(IsBadBox(insert->GetBox()));
  // The result is false for a block without content as well, so false alone does not mean that
  // loading failed.
  EXPECT_FALSE(insert->EnsureBlockLoaded(&f.db));
  std::vector<Visit> visits;
  TsgCADIterate params = Recorder(visits);
  IterateBlock(&f.db, f.Model(), params);
  // The insert itself is still offered to the callback; it just has nothing below it.
  ASSERT_EQ(visits.size(), 1u);
  EXPECT_EQ(visits[0].entity, insert);
}

TEST(Inserts, ArrayCopiesAndBox) {
  Fixture f;
  TsgDXFBlock* block = f.NewBlock("CELL");
  TsgDXFLine* line = Fixture::AddLine(block, {0, 0, 0}, {1, 1, 0});
  auto* array = Fixture::AddInsert<TsgCADMInsert>(f.Model(), block, {5, 5, 0});
  array->SetColumnCount(3);
  array->SetRowCount(2);
  // The count stays at 3, as the box and the six copies below confirm.
  array->SetColumnCount(0);  // refused
  array->SetColSpacing(10);
  array->SetRowSpacing(5);
  f.db.LoadEntity(array);
  const TFRect box = array->GetBox();
  // The copies reach over (3 - 1) * 10 = 20 units across and (2 - 1) * 5 = 5 units up, and the
  // line's own size is added.
  EXPECT_NEAR(box.Right() - box.Left(), 21, kEps);  // one copy 1 wide, plus 20
  EXPECT_NEAR(box.Top() - box.Bottom(), 6, kEps);   // one copy 1 tall, plus 5
  std::vector<Visit> visits;
  TsgCADIterate params = Recorder(visits);
  IterateBlock(&f.db, f.Model(), params);
  std::vector<TFPoint> origins;
  // The same line entity turns up once per copy; just the matrix differs, so its offset tells the
  // copies apart.
  for (const Visit& v : visits)
    if (v.entity == line) origins.push_back(v.matrix.Offset);
  ASSERT_EQ(origins.size(), 6u);
  ExpectPoint(origins[0], 5, 5);
  // Columns run fastest: index 2 is the third column of the first row, 5 + 2 * 10 = 25, and index
  // 5 is the last column of the second row.
  ExpectPoint(origins[2], 25, 5);
  ExpectPoint(origins[5], 25, 10);
  ExpectPoint(array->Point(), 5, 5);  // restored after drawing
  ExpectPoint(array->Matrix().Offset, 5, 5);
}

TEST(Inserts, ClipBoxMovesWithTheInsert) {
  Fixture f;
  TsgDXFBlock* block = f.NewBlock("CLIPPED");
  Fixture::AddLine(block, {0, 0, 0}, {10, 10, 0});
  auto* clip = Fixture::AddInsert<TsgCADClipInsert>(f.Model(), block, {100, 0, 0});
  // The clip box is given relative to the insert, not in world coordinates. It halves the 10 x 10
  // content, so the box ends at 100 + 5.
  clip->SetClipBox(MakeFRect(0, 5, 0, 5, 0, 0));
  f.db.LoadEntity(clip);
  TFRect box = clip->GetBox();
  EXPECT_NEAR(box.Left(), 100, kEps);
  EXPECT_NEAR(box.Right(), 105, kEps);
  EXPECT_NEAR(box.Top(), 5, kEps);
  clip->SetPoint({200, 50, 0});
  // The insert is loaded again so that matrix, box and world clip are worked out for the new
  // point.
  f.db.LoadEntity(clip);
  box = clip->GetBox();
  EXPECT_NEAR(box.Left(), 200, kEps);
  EXPECT_NEAR(box.Bottom(), 50, kEps);
  EXPECT_NEAR(clip->WorldClipBox().Right(), 205, kEps);
}

TEST(Inserts, SelfInsertingBlocksAreDrawnOnce) {
  // Covers a block that inserts itself and a pair of blocks that insert each other. The guard
  // therefore has to look at the whole chain of open blocks, not just at the direct parent.
  for (bool indirect : {false, true}) {
    Fixture f;
    TsgDXFBlock* a = f.NewBlock("A");
    TsgDXFLine* line = Fixture::AddLine(a, {0, 0, 0}, {1, 0, 0});
    if (indirect) {
      TsgDXFBlock* b = f.NewBlock("B");
      Fixture::AddInsert(a, b);
      Fixture::AddInsert(b, a, {5, 0, 0});
    } else {
      Fixture::AddInsert(a, a, {5, 0, 0});
    }
    TsgDXFInsert* top = Fixture::AddInsert(f.Model(), a);
    f.db.LoadEntity(top);
    // Loading walks the same cycle as drawing, so it too has to come to an end.
    f.db.LoadAll();
    std::vector<Visit> visits;
    TsgCADIterate params = Recorder(visits);
    IterateBlock(&f.db, f.Model(), params);
    int lines = 0;
    for (const Visit& v : visits) lines += v.entity == line;
    // The line is drawn on the first entry into A; the inner insert at x = 5 leads back into a
    // block that is still open and adds nothing.
    EXPECT_EQ(lines, 1) << indirect;
    // The level counter is shared beyond a single traversal, so a level left open would shorten
    // the depth available to later ones.
    EXPECT_EQ(TsgIterateLevel::Depth(), 0);
  }
}

TEST(Inserts, DeepNestingEndsWithoutExhaustingTheStack) {
  Fixture f;
  constexpr int kDepth = 3000;
  std::vector<TsgDXFBlock*> blocks;
  // The blocks are created first and linked afterwards, because each insert needs the next block
  // to exist.
  for (int i = 0; i < kDepth; ++i) blocks.push_back(f.NewBlock("N" + std::to_string(i)));
  for (int i = 0; i + 1 < kDepth; ++i) Fixture::AddInsert(blocks[i], blocks[i + 1], {1, 0, 0});
  // The only line sits at the bottom of the chain, so drawing it would prove that the depth limit
  // was passed.
  Fixture::AddLine(blocks.back(), {0, 0, 0}, {1, 0, 0});
  Fixture::AddInsert(f.Model(), blocks[0]);
  f.db.LoadAll();
  std::vector<Visit> visits;
  TsgCADIterate params = Recorder(visits);
  IterateBlock(&f.db, f.Model(), params);
  EXPECT_EQ(CountKind(visits, ceLine), 0);  // beyond the nesting limit
  EXPECT_LE(CountKind(visits, ceInsert), kMaxIterateDepth);
}

TEST(Inserts, AttributesFollowRotationScaleAndMove) {
  // This insert has no converter and no block: attributes are adjusted directly in the setters,
  // without a load.
  TsgDXFInsert insert;
  insert.SetPoint({10, 0, 0});
  auto attrib = std::make_unique<FakeAttrib>(ceAttrib, "T");
  FakeAttrib* a = attrib.get();
  // Attribute points are stored in the outer space, so (12, 0) lies 2 units from the insertion
  // point and the second point 3 units.
  a->SetPoint({12, 0, 0});
  a->hasPoint2 = true;
  a->point2 = {13, 0, 0};
  a->rotation = 10;
  EXPECT_EQ(insert.Add(std::move(attrib)), 0);
  // A refused entity is reported by -1 instead of an index, and the insert does not keep it.
  EXPECT_EQ(insert.Add(std::make_unique<TsgDXFLine>()), -1);  // only attributes
  EXPECT_TRUE(insert.ObjectFlags() & kInsertAttribsPending);

  // Turning by 90 degrees about (10, 0) takes the offset (2, 0) to (0, 2), and the attribute's own
  // angle grows from 10 to 100.
  insert.SetRotation(90);
  ExpectPoint(a->Point(), 10, 2);
  ExpectPoint(a->point2, 10, 3);
  EXPECT_NEAR(a->rotation, 100, kEps);
  // 450 is reduced to 90 first, and the attributes then turn by the difference to the current
  // angle, which is 0.
  insert.SetRotation(450);  // normalised: no further turn
  EXPECT_NEAR(insert.Rotation(), 90, kEps);
  ExpectPoint(a->Point(), 10, 2);

  // The factors act on the offset along the outer axes: (0, 2) becomes (0, 8). The height takes
  // the y factor, and the width factor becomes 2 / 4 = 0.5 to keep the letters in proportion to
  // the x factor.
  insert.SetScale({2, 4, 1});
  ExpectPoint(a->Point(), 10, 8);
  EXPECT_NEAR(a->height, 4, kEps);
  EXPECT_NEAR(a->widthFactor, 0.5, kEps);

  // A move shifts both points by the same difference, here 10 to the left.
  insert.SetPoint({0, 0, 0});
  ExpectPoint(a->Point(), 0, 8);
  ExpectPoint(a->point2, 0, 12);
}

TEST(Inserts, AttributesMatchDefinitionsWhenDrawn) {
  Fixture f;
  TsgDXFBlock* block = f.NewBlock("TITLE");
  Fixture::AddLine(block, {0, 0, 0}, {1, 0, 0});
  auto def = std::make_unique<FakeAttrib>(ceAttdef, "NAME");
  FakeAttrib* definition = def.get();
  block->Add(std::move(def));
  auto constDef = std::make_unique<FakeAttrib>(ceAttdef, "FIXED", kAttribConstant);
  block->Add(std::move(constDef));
  EXPECT_FALSE(block->Flags() & kBlockNonConstAttribs);  // a constant one is present

  TsgDXFInsert* insert = Fixture::AddInsert(f.Model(), block, {100, 0, 0});
  // The tag differs from its definition in letter case alone and must still match.
  auto named = std::make_unique<FakeAttrib>(ceAttrib, "name");
  auto fixed = std::make_unique<FakeAttrib>(ceAttrib, "FIXED");
  auto hidden = std::make_unique<FakeAttrib>(ceAttrib, "HIDDEN", kAttribInvisible);
  auto loose = std::make_unique<FakeAttrib>(ceAttrib, "LOOSE");
  // These pointers are compared with the visited entities later; they are taken now because Add
  // moves the owners into the insert.
  FakeAttrib* namedRaw = named.get();
  FakeAttrib* looseRaw = loose.get();
  FakeAttrib* fixedRaw = fixed.get();
  insert->Add(std::move(named));
  insert->Add(std::move(fixed));
  insert->Add(std::move(hidden));
  insert->Add(std::move(loose));
  f.db.LoadEntity(insert);
  // Loading settles the attributes and clears the pending mark that Add had set.
  EXPECT_FALSE(insert->ObjectFlags() & kInsertAttribsPending);

  std::vector<Visit> visits;
  TsgCADIterate params = Recorder(visits);
  IterateBlock(&f.db, f.Model(), params);
  std::vector<TsgDXFEntity*> drawn;
  for (const Visit& v : visits)
    if (v.entity->Kind() == ceAttrib) {
      drawn.push_back(v.entity);
      // Attributes are placed in the outer space, drawn through the insert.
      ExpectPoint(v.matrix.Offset, 0, 0);
      EXPECT_EQ(v.insert, insert);
    }
  // Two of the four are drawn. The one matching a constant definition and the invisible one are
  // left out, while one without a definition is kept.
  ASSERT_EQ(drawn.size(), 2u);
  EXPECT_EQ(drawn[0], namedRaw);
  EXPECT_EQ(drawn[1], looseRaw);
  EXPECT_NE(drawn[1], fixedRaw);
  // Matching leaves its mark on the definition in the block, not on the attribute.
  EXPECT_TRUE(definition->matchedOnce);
  // The definitions themselves are offered last, in block space.
  EXPECT_EQ(CountKind(visits, ceAttdef), 2);
  EXPECT_EQ(visits.back().entity->Kind(), ceAttdef);
  // Definitions lie inside the block, so they do get the insert's offset of 100, unlike the
  // attributes above.
  ExpectPoint(visits.back().matrix.Offset, 100, 0);
}

TEST(Inserts, ReferencingListSurvivesAnyDestructionOrder) {
  auto db = std::make_unique<TsgDXFConverter>();
  auto block = std::make_unique<TsgDXFBlock>();
  std::vector<std::unique_ptr<TsgDXFInsert>> inserts;
  for (int i = 0; i < 100; ++i) {
    inserts.push_back(std::make_unique<TsgDXFInsert>());
    // Passing the record instead of the block must register the insert with the block itself, as
    // the two checks after the loop show.
    inserts.back()->SetBlock(block->BlockRecord());  // a record stands for its block
  }
  EXPECT_EQ(inserts[7]->Block(), block.get());
  EXPECT_EQ(block->ReferencingInserts().size(), 100u);
  // Indices 0, 3, ... 99 are 34 inserts, removed from scattered places in the list. With insert 1
  // unlinked as well, 100 - 34 - 1 = 65 remain.
  for (int i = 0; i < 100; i += 3) inserts[static_cast<std::size_t>(i)].reset();
  inserts[1]->SetBlock(nullptr);
  EXPECT_EQ(block->ReferencingInserts().size(), 100u - 34u - 1u);
  // Removing entries must not disturb the others: each one left still has to point back to this
  // block.
  for (TsgDXFInsert* i : block->ReferencingInserts()) EXPECT_EQ(i->Block(), block.get());
  // The block goes first this time and has to clear the pointer in each insert still linked to it,
  // or they would be left dangling.
  block.reset();
  for (auto& i : inserts)
    if (i) {
      EXPECT_EQ(i->Block(), nullptr);
    }
}

TEST(Blocks, LoadedBlockRefusesNewEntitiesUnlessItIsALayoutBlock) {
  Fixture f;
  TsgDXFBlock* block = f.NewBlock("B");
  Fixture::AddLine(block, {0, 0, 0}, {1, 0, 0});
  f.db.LoadEntity(block);
  ASSERT_TRUE(block->IsLoaded());
  // Refusal is reported by -1. The model block below has been loaded too and still accepts the
  // line.
  EXPECT_EQ(block->Add(std::make_unique<TsgDXFLine>()), -1);
  TsgDXFBlock* model = f.Model();
  f.db.LoadEntity(model);
  EXPECT_GE(model->Add(std::make_unique<TsgDXFLine>()), 0);
}

// ---------------------------------------------------------------------------
// External references

class XrefTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("plotwright_xref_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
            "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears what an aborted earlier run may have left, so that stray files cannot be found by the
    // path search.
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_ / "Sub");
    // The loader table outlives the test, which is why TearDown has to remove the entry again.
    RegisterDrawingLoader(".dxf", &XrefTest::FakeLoad);
    // The counter is static because the loader is a static function without access to the fixture,
    // so it has to be reset before each test.
    loads = 0;
  }
  void TearDown() override {
    UnregisterDrawingLoader(".dxf");
    std::filesystem::remove_all(dir_);
  }
  void Write(const std::filesystem::path& rel, const std::string& content) {
    std::ofstream(dir_ / rel) << content;
  }

  // A drawing file here is one line: "FAIL", or the path of a drawing it
  // refers to (possibly empty). Each gets one line entity in model space.
  static void FakeLoad(TsgDXFConverter& db, const std::string& path) {
    ++loads;
    std::ifstream in(path);
    std::string other;
    // An empty file leaves the string empty, which stands for a drawing without references.
    std::getline(in, other);
    // The exception is thrown before anything is added, so a failed drawing stays without content.
    if (other == "FAIL") throw std::runtime_error("unreadable");
    TsgDXFBlock* model = db.LayoutAt(0)->Block();
    Fixture::AddLine(model, {0, 0, 0}, {3, 4, 0});
    if (!other.empty()) AddXrefBlock(db, model, other);
    // Loading here pulls in the drawings that this one refers to, so nested references call this
    // function again from within.
    db.LoadAll();
  }
  static TsgDXFInsert* AddXrefBlock(TsgDXFConverter& db, TsgDXFBlock* owner,
                                    const std::string& path) {
    auto block = std::make_unique<TsgDXFBlock>();
    // The current block count serves as a suffix to keep the names apart within one drawing.
    block->SetName("XREF_" + std::to_string(db.SectionByKind(skBlocks)->Count()));
    block->SetFlags(kBlockXref);
    // Only the path is stored; the file is looked up and read when the owning drawing is loaded.
    block->SetXrefPath(path);
    TsgDXFBlock* raw = block.get();
    db.SectionByKind(skBlocks)->Add(std::move(block));
    return Fixture::AddInsert(owner, raw);
  }
  void Top(TsgDXFConverter& db, const std::string& name) {
    // The name carries no folder, so references are found through the search folder set next.
    db.FileName = name;
    db.SearchPaths = {dir_.string()};
  }

  std::filesystem::path dir_;
  static inline int loads = 0;
};

TEST_F(XrefTest, PathsAreWindowsPathsFoundIgnoringCase) {
  Write("Sub/Plan.DXF", "");
  Write("Other.dxf", "");
  const std::string base = dir_.string();
  // The extension is missing here and is filled in from the registered formats; the result has the
  // spelling found on disk, not the one asked for.
  EXPECT_EQ(ResolveDrawingPath("sub\\plan", base, {}), (dir_ / "Sub/Plan.DXF").string());
  EXPECT_EQ(ResolveDrawingPath("SUB\\PLAN.dxf", base, {}), (dir_ / "Sub/Plan.DXF").string());
  // An absolute Windows path falls back to its file name in the search folders.
  EXPECT_EQ(ResolveDrawingPath("C:\\Drawings\\plan.dxf", base, {(dir_ / "sub").string()}),
            (dir_ / "Sub/Plan.DXF").string());
  // The parent step is resolved through the file system but stays in the returned path, so the
  // expected text contains it too.
  EXPECT_EQ(ResolveDrawingPath("..\\" + dir_.filename().string() + "\\other", base, {}),
            (dir_ / "../" / dir_.filename() / "Other.dxf").string());
  EXPECT_EQ(ResolveDrawingPath("\\\\server\\share\\plan.dxf", base, {base}), "");
  EXPECT_EQ(ResolveDrawingPath("missing", base, {base}), "");
  // Without a known folder nothing relative is probed.
  EXPECT_EQ(ResolveDrawingPath("Other.dxf", "", {}), "");
  // With the loader gone even an existing file is not found, since no known format could read it.
  UnregisterDrawingLoader(".dxf");
  EXPECT_EQ(ResolveDrawingPath("sub\\plan", base, {}), "");  // format not registered
}

TEST_F(XrefTest, MissingOrBrokenFileLeavesAnEmptyReference) {
  Write("broken.dxf", "FAIL");
  TsgDXFConverter db;
  Top(db, "top.dxf");
  TsgDXFInsert* missing = AddXrefBlock(db, db.LayoutAt(0)->Block(), "nowhere\\gone.dwg");
  // This file does exist and is found despite the capitals; it fails inside the loader, unlike the
  // one above.
  TsgDXFInsert* broken = AddXrefBlock(db, db.LayoutAt(0)->Block(), "BROKEN");
  Fixture::AddLine(missing->Block(), {0, 0, 0}, {1, 1, 0});  // stale content is dropped
  // A failed reference must not stop the rest of the drawing from loading, so the loader's
  // exception is caught on the way.
  EXPECT_NO_THROW(db.LoadAll());
  for (TsgDXFInsert* i : {missing, broken}) {
    EXPECT_EQ(i->Block()->XrefObject(), nullptr);
    EXPECT_EQ(i->Block()->Count(), 0);
    EXPECT_TRUE(IsBadBox(i->GetBox()));
  }
}

TEST_F(XrefTest, LoadsSharesAndDrawsExternalDrawings) {
  Write("Sub/Plan.dxf", "");
  TsgDXFConverter db;
  Top(db, "top.dxf");
  // Set before loading, because the external drawing takes this value over from its parent, as
  // checked below.
  db.SetPartsInCircle(20);
  TsgDXFBlock* model = db.LayoutAt(0)->Block();
  // The two spellings name the same file, so it must be read once.
  TsgDXFInsert* first = AddXrefBlock(db, model, "sub\\PLAN");
  TsgDXFInsert* second = AddXrefBlock(db, model, "Sub/plan.dxf");
  second->SetPoint({100, 0, 0});
  db.LoadAll();
  EXPECT_EQ(loads, 1);
  auto* x1 = dynamic_cast<TsgDXFXref*>(first->Block()->XrefObject());
  auto* x2 = dynamic_cast<TsgDXFXref*>(second->Block()->XrefObject());
  ASSERT_NE(x1, nullptr);
  ASSERT_NE(x2, nullptr);
  // Each block has its own reference object, but both hold the same loaded drawing.
  EXPECT_NE(x1, x2);
  EXPECT_EQ(x1->XrefConverter(), x2->XrefConverter());
  // The name comes from the file on disk, without its extension, and not from the spelling in the
  // reference.
  EXPECT_EQ(x1->Name(), "Plan");
  EXPECT_EQ(x1->XrefConverter()->Parent(), &db);
  EXPECT_EQ(x1->XrefConverter()->PartsInCircle(), 20);
  // The line inside ends at (3, 4), so with the insert at x = 100 the box reaches 103 and 4.
  EXPECT_NEAR(second->GetBox().Right(), 103, kEps);
  EXPECT_NEAR(second->GetBox().Top(), 4, kEps);

  std::vector<Visit> visits;
  TsgCADIterate params = Recorder(visits);
  IterateBlock(&db, model, params);
  std::vector<TFPoint> lineOrigins;
  for (const Visit& v : visits)
    if (v.entity->Kind() == ceLine) lineOrigins.push_back(v.matrix.Offset);
  ASSERT_EQ(lineOrigins.size(), 2u);
  ExpectPoint(lineOrigins[1], 100, 0);
  // The reference object counts as a visited entity of its own, between the insert and the line.
  EXPECT_EQ(CountKind(visits, ceXRef), 2);
}

TEST_F(XrefTest, CyclesOfReferencesEnd) {
  Write("a.dxf", "b.dxf");
  Write("b.dxf", "c.dxf");
  // The loop lies between b and c and does not include the top drawing, so comparing against the
  // top file alone would not stop it.
  Write("c.dxf", "b.dxf");
  TsgDXFConverter db;
  Top(db, "a.dxf");
  TsgDXFBlock* model = db.LayoutAt(0)->Block();
  AddXrefBlock(db, model, "b.dxf");
  db.LoadAll();
  EXPECT_EQ(loads, 2);  // b and c; the way back to b shares it
  std::vector<Visit> visits;
  TsgCADIterate params = Recorder(visits);
  IterateBlock(&db, model, params);
  // b and c each drawn once; the way back into b ends.
  EXPECT_EQ(CountKind(visits, ceLine), 2);
  EXPECT_EQ(TsgIterateLevel::Depth(), 0);
}

TEST_F(XrefTest, AddXrefInsertWrapsALoadedDrawing) {
  TsgDXFConverter db;
  // Adopt takes over the new object, so there is no separate delete; the reference is passed on
  // below and still used here afterwards.
  TsgConverterRef other = TsgConverterRef::Adopt(new TsgDXFConverter());
  Fixture::AddLine(other->LayoutAt(0)->Block(), {0, 0, 0}, {2, 1, 0});
  other->LoadAll();
  TsgDXFInsert* insert = AddXrefInsert(db, std::make_unique<TsgXrefImage>(other, "/x/part.dxf"),
                                       "C:\\parts\\part.dxf", nullptr, 0, {2, 2, 1}, {10, 10, 0});
  ASSERT_NE(insert, nullptr);
  // The block is named after the file in the given path, without folders and extension.
  EXPECT_EQ(insert->Block()->Name(), "part");
  EXPECT_TRUE(insert->Block()->IsXref());
  EXPECT_EQ(other->Parent(), &db);
  // The insert has been placed in the model block as its first entity.
  EXPECT_EQ(db.LayoutAt(0)->Block()->IndexOf(insert), 0);
  const TFRect box = insert->GetBox();
  // The line's end (2, 1) is doubled to (4, 2) and moved by 10, giving (14, 12).
  EXPECT_NEAR(box.Right(), 14, kEps);
  EXPECT_NEAR(box.Top(), 12, kEps);
  // The layout's box covers the new insert without a further load of db.
  EXPECT_NEAR(db.LayoutAt(0)->GetBox().Right(), 14, kEps);
}

}  // namespace
}  // namespace plotwright
