// Layouts, viewports and plot settings.
#include "model/layouts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <vector>

#include "kernel/geometry.h"
#include "model/blocks.h"
#include "model/converter.h"
#include "model/curves.h"
#include "model/inserts.h"
#include "model/iterate.h"
#include "model/plot_settings.h"
#include "model/viewports.h"

namespace plotwright {
namespace {

// Builds small drawings in memory and checks what the model derives from them: layout block names,
// page setups, plot rectangles, viewport numbering and transforms, and the walk that shows model
// space through a viewport. The viewport tests share PaperFixture, where layout 0 gives model
// space and layout 1 the paper sheet. Entities go into a block first and then through LoadEntity,
// which brings derived state such as the view matrix up to date. After a view field changes,
// LoadEntity has to run again before the result is read.
constexpr double kEps = 1e-9;

void ExpectPoint(const TFPoint& p, double x, double y, double z = 0.0) {
  EXPECT_NEAR(p.x, x, kEps);
  EXPECT_NEAR(p.y, y, kEps);
  EXPECT_NEAR(p.z, z, kEps);
}

// From index 2 on, the name carries the index less 2, so 4 gives PAPER_SPACE2 and the suffix 3
// gives 5. Reading a name back accepts * or $ in front and ignores case; a missing prefix or a
// suffix that is not a number gives -1.
TEST(Layouts, BlockNamesFollowTheListIndex) {
  EXPECT_EQ(TsgDXFLayout::BlockNameOfIndex(0), "*MODEL_SPACE");
  EXPECT_EQ(TsgDXFLayout::BlockNameOfIndex(1), "*PAPER_SPACE");
  EXPECT_EQ(TsgDXFLayout::BlockNameOfIndex(4), "*PAPER_SPACE2");
  EXPECT_EQ(TsgDXFLayout::IndexOfBlockName("$paper_space3"), 5);
  EXPECT_EQ(TsgDXFLayout::IndexOfBlockName("*Model_Space"), 0);
  EXPECT_EQ(TsgDXFLayout::IndexOfBlockName("*PAPER_SPACE"), 1);
  EXPECT_EQ(TsgDXFLayout::IndexOfBlockName("*PAPER_SPACEX"), -1);
  EXPECT_EQ(TsgDXFLayout::IndexOfBlockName("PAPER_SPACE"), -1);
  TsgDXFConverter db;
  EXPECT_EQ(db.LayoutAt(1)->BlockName(), "*PAPER_SPACE");
  // A layout outside a converter's list has no index to build a name from, so its own name is used
  // in brackets.
  TsgDXFLayout loose;
  loose.SetName("Loose");
  EXPECT_EQ(loose.BlockName(), "*[Loose]");
}

TEST(Layouts, NamedPageSetupIsCopied) {
  TsgDXFConverter db;
  auto setup = std::make_unique<TsgDXFPlotSettings>();
  setup->SetName("A3 setup");
  setup->Data().PaperSize = {420, 297};
  setup->Data().PlotRotation = 1;
  db.SectionByKind(skObjects)->Add(std::move(setup));
  TsgDXFLayout* layout = db.LayoutAt(1);
  // The setup is found without regard to case. Its values are copied in, but the layout keeps the
  // spelling it asked with.
  layout->PlotSettings().Data().PageSetupName = "a3 SETUP";
  db.LoadEntity(layout);
  EXPECT_EQ(layout->PlotSettings().Data().PaperSize[0], 420);
  EXPECT_EQ(layout->PlotSettings().Data().PlotRotation, 1);
  EXPECT_EQ(layout->PlotSettings().Data().PageSetupName, "a3 SETUP");
}

TEST(PlotSettings, ScaleMarginsAndPaperRectangle) {
  TsgDXFPlotSettings ps;
  EXPECT_EQ(ps.Data().PlotDeviceName, "none_device");
  EXPECT_EQ(ps.Data().PlotLayoutFlags, 688);
  EXPECT_NEAR(ps.PlotScale(), 1, kEps);
  ps.Data().PaperUnits = 0;  // inches: 1 inch of paper shows 50.8 units
  ps.Data().ScaleNumerator = 1;
  // The scale is drawing units per millimetre of paper: 50.8 / 25.4 = 2.
  ps.Data().ScaleDenominator = 50.8;
  EXPECT_NEAR(ps.PlotScale(), 2, kEps);
  // A zero numerator cannot serve as a divisor, so the scale falls back to 1.
  ps.Data().ScaleNumerator = 0;
  EXPECT_NEAR(ps.PlotScale(), 1, kEps);

  ps.Data().PaperUnits = 1;
  ps.Data().ScaleNumerator = 1;
  ps.Data().ScaleDenominator = 1;
  ps.Data().Margins = {1, 2, 3, 4};
  ps.Data().PaperSize = {210, 297};
  ps.Data().PlotOrigin = {5, 7};
  ps.Data().PlotRotation = 1;
  // The margins are stored as left, bottom, right, top. A quarter turn moves them round one place,
  // so the bottom margin 2 becomes the left one. The rectangle holds margin widths, not
  // coordinates.
  const TF2DRect m = ps.PrintableArea();
  EXPECT_EQ(m.Left, 2);
  EXPECT_EQ(m.Bottom, 3);
  EXPECT_EQ(m.Right, 4);
  EXPECT_EQ(m.Top, 1);
  // Turned, the sheet is 297 x 210 and the origin is taken as (7, 5): left 2 - 7, bottom 3 - 5,
  // right 297 - 4 - 7, top 210 - 1 - 5.
  const TF2DRect r = ps.PaperRect();
  EXPECT_NEAR(r.Left, -5, kEps);
  EXPECT_NEAR(r.Bottom, -2, kEps);
  EXPECT_NEAR(r.Right, 286, kEps);
  EXPECT_NEAR(r.Top, 204, kEps);
  ps.Data().PlotRotation = 0;
  ps.Data().ScaleDenominator = 2;
  // At 2 units per millimetre the sheet, margins and origin all double: the right edge is 2 * (210
  // - 3 - 5) = 404.
  const TF2DRect r0 = ps.PaperRect();
  EXPECT_NEAR(r0.Left, 2 - 10, kEps);
  EXPECT_NEAR(r0.Right, 420 - 6 - 10, kEps);
  EXPECT_NEAR(r0.Top, 594 - 8 - 14, kEps);
}

// ---------------------------------------------------------------------------

struct PaperFixture {
  TsgDXFConverter db;
  TsgDXFBlock* Paper() { return db.LayoutAt(1)->Block(); }
  TsgDXFBlock* Model() { return db.LayoutAt(0)->Block(); }
  // The block takes ownership, so the returned pointer is valid while the viewport stays in the
  // block. It is loaded after it has been added because its owner decides whether it is shown.
  TsgDXFViewport* AddViewport(std::uint64_t handle, TFPoint centre, double w, double h) {
    auto vp = std::make_unique<TsgDXFViewport>();
    vp->SetHandle(handle);
    vp->PSpaceCenter = centre;
    vp->PSpaceWidth = w;
    vp->PSpaceHeight = h;
    TsgDXFViewport* raw = vp.get();
    Paper()->Add(std::move(vp));
    db.LoadEntity(raw);
    return raw;
  }
  TsgDXFLine* AddModelLine(TsgDXFLayer* layer) {
    auto line = std::make_unique<TsgDXFLine>();
    line->SetPoint1({1, 1, 0});
    line->SetLayer(layer);
    TsgDXFLine* raw = line.get();
    Model()->Add(std::move(line));
    return raw;
  }
};

TEST(Viewports, ModelToPaperTransform) {
  PaperFixture f;
  TsgDXFViewport* vp = f.AddViewport(0x40, {100, 50, 0}, 40, 10);
  vp->MSpaceHeight = 100;  // shows 100 units on 10 of paper
  vp->MSpaceCenter = {5, 5, 0};
  vp->ViewTarget = {1, 1, 0};
  f.db.LoadEntity(vp);
  // The point shown in the middle is target plus view centre, (6, 6). The scale is 10 / 100, so 10
  // model units move the image by 1.
  ExpectPoint(TransformPoint({6, 6, 0}, vp->ViewMatrix()), 100, 50);
  ExpectPoint(TransformPoint({16, 6, 0}, vp->ViewMatrix()), 101, 50);
  ExpectPoint(TransformPoint({6, -4, 0}, vp->ViewMatrix()), 100, 49);
  const TFRect box = vp->PaperBox();
  EXPECT_NEAR(box.Left(), 80, kEps);
  EXPECT_NEAR(box.Top(), 55, kEps);

  // Twisted view: model x runs along paper y.
  vp->ViewTwistAngle = 90;
  vp->ViewTarget = {0, 0, 0};
  vp->MSpaceCenter = {0, 0, 0};
  f.db.LoadEntity(vp);
  // Subtracting the image of the origin removes the shift and leaves rotation and scale. The
  // absolute values leave the sense of the turn open.
  const TFPoint d = SubFPoint(TransformPoint({10, 0, 0}, vp->ViewMatrix()),
                              TransformPoint({0, 0, 0}, vp->ViewMatrix()));
  EXPECT_NEAR(std::fabs(d.x), 0, kEps);
  EXPECT_NEAR(std::fabs(d.y), 1, kEps);
}

TEST(Viewports, SmallestHandleIsTheSheetViewport) {
  PaperFixture f;
  TsgDXFViewport* a = f.AddViewport(30, {0, 0, 0}, 10, 10);
  TsgDXFViewport* b = f.AddViewport(10, {0, 0, 0}, 100, 100);
  TsgDXFViewport* c = f.AddViewport(20, {0, 0, 0}, 10, 10);
  // The smallest handle takes number 0 although it was added second. The others follow in block
  // order, not handle order: handle 30 gets 1 and handle 20 gets 2.
  EXPECT_EQ(b->Number(), 0);
  EXPECT_EQ(a->Number(), 1);
  EXPECT_EQ(c->Number(), 2);
  EXPECT_FALSE(b->IsVisible());
  EXPECT_TRUE(a->IsVisible());
  EXPECT_TRUE(IsBadBox(b->GetBox()));
  EXPECT_FALSE(IsBadBox(a->GetBox()));
  a->SetOff(true);
  EXPECT_FALSE(a->IsVisible());
  EXPECT_EQ(a->StatusField, 0);
  EXPECT_FALSE(IsBadBox(a->GetBox()));  // off through the status: still framed
  a->SetOff(false);
  EXPECT_EQ(a->StatusField, -1);

  // The extracted viewport is held here so that c can still be read; leaving the block resets its
  // number.
  TsgEntityPtr taken = f.Paper()->Extract(f.Paper()->IndexOf(c));
  EXPECT_EQ(c->Number(), -1);

  // Without an owner: status and ThisID decide.
  TsgDXFViewport loose;
  loose.SetNumber(0);
  EXPECT_FALSE(loose.IsVisible());
  loose.ThisID = 2;
  EXPECT_TRUE(loose.IsVisible());

  // A viewport in model space is switched off.
  auto inModel = std::make_unique<TsgDXFViewport>();
  TsgDXFViewport* m = inModel.get();
  f.Model()->Add(std::move(inModel));
  f.db.LoadEntity(m);
  EXPECT_TRUE(m->IsOff());
  EXPECT_EQ(m->Drawable, 0);
  EXPECT_TRUE(IsBadBox(m->GetBox()));
}

TEST(Viewports, FrozenLayersAreHiddenInTheirViewportOnly) {
  PaperFixture f;
  TsgDXFLayer* hidden = f.db.LayerByName("HID");
  f.db.LoadEntity(hidden);
  ASSERT_NE(hidden->Handle(), 0u);
  TsgDXFLine* onHidden = f.AddModelLine(hidden);
  f.AddModelLine(f.db.LayerByName("0"));
  f.AddViewport(1, {0, 0, 0}, 400, 300);  // the sheet
  TsgDXFViewport* first = f.AddViewport(2, {50, 50, 0}, 20, 20);
  TsgDXFViewport* second = f.AddViewport(3, {150, 50, 0}, 20, 20);
  // Frozen layers are listed by handle, which is why the handle was checked to be nonzero above.
  first->FrozenLayers().Add(static_cast<std::int64_t>(hidden->Handle()));

  std::map<const TsgDXFViewport*, std::vector<bool>> frozenSeen;
  std::map<const TsgDXFViewport*, TFRect> clips;
  const TsgDXFViewport* current = nullptr;
  TsgCADIterate params;
  params.OnEnter = [&](TsgDXFEntity& e) {
    // A viewport is entered before its contents, so the latest one seen is the one a model entity
    // is being shown through.
    if (auto* vp = dynamic_cast<TsgDXFViewport*>(&e)) current = vp;
    if (&e == onHidden) {
      frozenSeen[current].push_back(hidden->FrozenInViewport());
      clips[current] = params.ClipBox;
      EXPECT_TRUE(params.ClipActive);
      EXPECT_EQ(params.Insert, nullptr);
    }
    return true;
  };
  IterateBlock(&f.db, f.Paper(), params);
  ASSERT_EQ(frozenSeen[first].size(), 1u);
  ASSERT_EQ(frozenSeen[second].size(), 1u);
  EXPECT_TRUE(frozenSeen[first][0]);
  EXPECT_FALSE(frozenSeen[second][0]);
  EXPECT_EQ(frozenSeen.count(nullptr), 0u);  // the sheet viewport shows nothing
  // The layer is shared by both viewports, so the frozen flag and the clip must be put back once
  // the walk is over.
  EXPECT_FALSE(hidden->FrozenInViewport());
  EXPECT_FALSE(params.ClipActive);
  // The clip is the viewport's paper frame: 150 - 20 / 2 = 140 and 50 + 20 / 2 = 60.
  EXPECT_NEAR(clips[second].Left(), 140, kEps);
  EXPECT_NEAR(clips[second].Top(), 60, kEps);
}

TEST(Viewports, AViewportShowingItsOwnLayoutEnds) {
  PaperFixture f;
  f.AddModelLine(f.db.LayerByName("0"));
  f.AddViewport(1, {0, 0, 0}, 400, 300);
  TsgDXFViewport* vp = f.AddViewport(2, {50, 50, 0}, 20, 20);
  // Model space inserts the paper layout's block, which holds the viewport.
  auto insert = std::make_unique<TsgDXFInsert>();
  insert->SetBlock(f.Paper());
  f.Model()->Add(std::move(insert));
  int viewports = 0;
  int lines = 0;
  TsgCADIterate params;
  params.OnEnter = [&](TsgDXFEntity& e) {
    viewports += &e == vp;
    lines += e.Kind() == ceLine;
    return true;
  };
  IterateBlock(&f.db, f.Paper(), params);
  // The second entry into the same viewport is refused while it is being drawn, so the line is met
  // once and the recursion ends.
  EXPECT_EQ(viewports, 1);
  EXPECT_EQ(lines, 1);
  EXPECT_FALSE(vp->Drawing());
}

TEST(Layouts, ExtentsSkipPointsShownAsFigures) {
  TsgDXFConverter db;
  // With this mode points are drawn as figures, so the point at (100, 100) must not stretch the
  // extents beyond the line's end at 10.
  db.Header().PDMODE = 3;
  TsgDXFBlock* model = db.LayoutAt(0)->Block();
  auto line = std::make_unique<TsgDXFLine>();
  line->SetPoint1({10, 10, 0});
  model->Add(std::move(line));
  auto point = std::make_unique<TsgDXFPoint>();
  point->SetPoint({100, 100, 0});
  model->Add(std::move(point));
  db.LoadAll();
  const TFRect box = db.LayoutAt(0)->GetBox();
  EXPECT_NEAR(box.Right(), 10, kEps);
  EXPECT_NEAR(box.Top(), 10, kEps);
}

}  // namespace
}  // namespace plotwright
