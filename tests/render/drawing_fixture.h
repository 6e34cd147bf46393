// Drawings built in memory for the drawing-image tests, and a hook set that
// records every primitive the image sends.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "model/blocks.h"
#include "model/converter.h"
#include "model/layouts.h"
#include "model/tables.h"
#include "render/cad_image.h"
#include "render/output_hooks.h"

namespace plotwright::testing {

// Lets render tests build a drawing in code and inspect what it draws. DrawingBuilder opens a load
// in its constructor, takes entities, blocks and line types, and closes the load in Finish; Draw
// then plays the current layout into a RecordingHooks, which stores the calls as HookEvent values
// in the order they came. That order is what lets a primitive be related to the colour set before
// it. Content goes in before Finish, and Finish comes before Draw. Hooks that the recorder does
// not override, such as the fill mode, leave no event.
struct HookEvent {
  std::string Kind;  // "pixel", "polyline", "polygon", "polypolyline", ...
  std::vector<TPoint> Points;
  // Points per run for the poly kinds, whose runs lie end to end in Points; empty for the other
  // kinds.
  std::vector<std::int32_t> Counts;
  std::vector<TRect> Rects;
  std::uint32_t Colour = 0;
  // Means something only when Kind is "color"; other events carry a filler value, so the kind has
  // to be tested first.
  TsgColorTarget Target = TsgColorTarget::kPen;
  double Width = 0.0;
};

class RecordingHooks : public TsgOutputHooks {
 public:
  std::vector<HookEvent> Events;
  // Progress calls are counted apart from Events, so they do not disturb tests that count or order
  // events.
  int Progress = 0;

  void OnPixel(TPoint point, std::uint32_t colour) override {
    Events.push_back({"pixel", {point}, {}, {}, colour, {}, 0});
  }
  void OnPolyline(std::span<const TPoint> points) override { Add("polyline", points); }
  void OnPolygon(std::span<const TPoint> points) override { Add("polygon", points); }
  void OnPolyPolyline(std::span<const TPoint> points,
                      std::span<const std::int32_t> counts) override {
    Add("polypolyline", points, counts);
  }
  void OnPolyPolygon(std::span<const TPoint> points,
                     std::span<const std::int32_t> counts) override {
    Add("polypolygon", points, counts);
  }
  void OnFillRects(std::span<const TRect> rects) override { AddRects("fillrects", rects); }
  void OnClipRects(std::span<const TRect> rects) override { AddRects("cliprects", rects); }
  void OnSaveState() override { Events.push_back({"save", {}, {}, {}, 0, {}, 0}); }
  void OnRestoreState() override { Events.push_back({"restore", {}, {}, {}, 0, {}, 0}); }
  void OnSetColor(std::uint32_t colour, TsgColorTarget target) override {
    Events.push_back({"color", {}, {}, {}, colour, target, 0});
  }
  void OnSetPenWidth(double width) override {
    Events.push_back({"width", {}, {}, {}, 0, {}, width});
  }
  void OnProgress() override { ++Progress; }

  std::vector<const HookEvent*> Of(const std::string& kind) const {
    // The pointers lead into Events: they end with this object, and recording further events may
    // move the storage under them.
    std::vector<const HookEvent*> out;
    for (const HookEvent& e : Events)
      if (e.Kind == kind) out.push_back(&e);
    return out;
  }
  // Primitives that draw something (strokes, fills, dots).
  std::vector<const HookEvent*> Drawn() const {
    std::vector<const HookEvent*> out;
    for (const HookEvent& e : Events)
      if (e.Kind == "pixel" || e.Kind == "polyline" || e.Kind == "polygon" ||
          e.Kind == "polypolyline" || e.Kind == "polypolygon" || e.Kind == "fillrects")
        out.push_back(&e);
    return out;
  }
  // The pen colour in effect when event i was sent.
  std::uint32_t PenAt(const HookEvent* event) const {
    // Replays the colour changes from the start and stops at the event, which is found by address.
    // Pass a pointer got from this same object: a copied event would not match, and the last pen
    // colour of the recording would come back. 0xFFFFFFFF means that no pen colour was sent before
    // the event.
    std::uint32_t pen = 0xFFFFFFFF;
    for (const HookEvent& e : Events) {
      if (&e == event) break;
      if (e.Kind == "color" && e.Target == TsgColorTarget::kPen) pen = e.Colour;
    }
    return pen;
  }
  std::uint32_t BrushAt(const HookEvent* event) const {
    // The same replay as for the pen, but following brush changes only, so a pen colour sent just
    // before a fill is not mistaken for the fill's colour.
    std::uint32_t brush = 0xFFFFFFFF;
    for (const HookEvent& e : Events) {
      if (&e == event) break;
      if (e.Kind == "color" && e.Target == TsgColorTarget::kBrush) brush = e.Colour;
    }
    return brush;
  }

 private:
  void Add(const char* kind, std::span<const TPoint> points,
           std::span<const std::int32_t> counts = {}) {
    HookEvent e;
    e.Kind = kind;
    // A span does not own its points, so they are copied to stay readable after the drawing call
    // has returned.
    e.Points.assign(points.begin(), points.end());
    e.Counts.assign(counts.begin(), counts.end());
    Events.push_back(std::move(e));
  }
  void AddRects(const char* kind, std::span<const TRect> rects) {
    HookEvent e;
    e.Kind = kind;
    e.Rects.assign(rects.begin(), rects.end());
    Events.push_back(std::move(e));
  }
};

// A drawing under construction in its image's database. Finish runs the load
// passes a reader would run and makes model space current.
template <typename Image = TsgCADImage>
struct DrawingBuilder {
  Image image;
  // Refers into image, which therefore has to be declared first.
  TsgDXFConverter& db = image.Converter();

  DrawingBuilder() { db.BeginLoad(); }

  template <typename T>
  T* Add(TsgDXFEntity* container, std::unique_ptr<T> entity) {
    // Taken before the move, which leaves entity empty; callers use this pointer to change or
    // inspect the object after it has joined the drawing.
    T* raw = entity.get();
    TsgEntityPtr p = std::move(entity);
    EXPECT_GE(container->Add(p), 0);
    return raw;
  }
  template <typename T>
  T* AddModel(std::unique_ptr<T> entity) {
    return Add(db.ModelSpaceBlock(), std::move(entity));
  }
  TsgDXFBlock* AddBlock(const std::string& name) {
    auto block = std::make_unique<TsgDXFBlock>();
    block->SetName(name);
    return Add(db.SectionByKind(skBlocks), std::move(block));
  }
  TsgDXFLineType* LineType(const std::string& name, std::vector<double> dashes) {
    auto* lt = dynamic_cast<TsgDXFLineType*>(db.TableItemByName(name, skLTypes));
    lt->Lines().SetDashes(dashes);
    return lt;
  }
  void Finish() {
    db.EndLoad();
    db.ResolveReferences();
    db.LoadAll();
    db.SortDrawOrder();
    // A test about a paper layout has to select it after Finish and before Draw.
    image.SetCurrentLayout(db.LayoutAt(0));
  }
  // Draws the current layout in export mode into device.
  RecordingHooks Draw(const TRect& device, bool exportMode = true) {
    RecordingHooks hooks;
    image.SetOutputHooks(&hooks);
    image.SetExportMode(exportMode);
    image.DrawLayout(device);
    // The hooks are a local object returned by value, so the image must not keep their address
    // past this call.
    image.SetOutputHooks(nullptr);
    return hooks;
  }
};

}  // namespace plotwright::testing
