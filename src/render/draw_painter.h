// The drawing pass of a drawing image: walks one layout through the model's
// traversal, decides visibility, colour and width per entity, turns entities
// into device-space primitives and hands them to the output hooks. One painter
// lives for one DrawLayout call.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <unordered_map>
#include <vector>

#include "kernel/geometry_types.h"
#include "model/entity.h"
#include "platform/region.h"
#include "render/cad_image.h"
#include "render/draw_linetype.h"
#include "render/output_hooks.h"

namespace plotwright {

class TsgDXFPoint;
class TsgDXFLine;
class TsgDXFSolid;
class TsgCADBasePolyline;
class TsgDXFPolyline;
class TsgDXFText;
class TsgDXFRay;

// Kinds that draw nothing themselves and are descended into.
bool IsContainerKind(TsgCADEntityKind kind);
// Compound entities whose sub-entities the model keeps: nothing of their own.
bool IsCompoundKind(TsgCADEntityKind kind);

class TsgCADImage::Painter {
 public:
  Painter(TsgCADImage& image, TsgOutputHooks& hooks);
  ~Painter();
  Painter(const Painter&) = delete;
  Painter& operator=(const Painter&) = delete;

  // Draws the layout's block with the image's DrawMatrix into device.
  void Draw(TsgDXFLayout& layout, const TRect& device);

 private:
  // What the exit procedure has to undo for an entity.
  enum class Undo : std::uint8_t { RestoreState, LeaveViewport, PopConverter };
  struct Pending {
    const TsgDXFEntity* Entity;
    Undo Action;
  };
  // Clip and colour state saved by OnSaveState.
  struct Saved {
    std::shared_ptr<const TsgRegion> Clip;
    std::uint32_t Pen;
    std::uint32_t Brush;
  };

  bool Enter(TsgDXFEntity& entity);
  void Leave(TsgDXFEntity& entity);
  void Undo1(const Pending& pending);

  // --- state ----------------------------------------------------------------
  TsgDXFConverter& Current() const { return *converters_.back(); }
  void SaveState();
  void RestoreState();
  // Intersects the clip with an area and sends the result.
  void ClipTo(const TsgRegion& area);
  TRegionRect ClipBounds() const;
  bool InClip(const TFRect& deviceBox) const;
  void SetPen(std::uint32_t colour);
  void SetBrush(std::uint32_t colour);
  void SetWidth(double width);

  // --- geometry -------------------------------------------------------------
  TPoint ToDevice(const TFPoint& p) const;
  // Appends the device image of points to pts_ and returns how many it added.
  std::int32_t AppendDevice(std::span<const TFPoint> points);
  void Polyline(std::span<const TFPoint> points, bool close);
  void Polygon(std::span<const TFPoint> points);
  void Pieces(const TsgDashPieces& pieces);
  // Every piece as the outline of the face it sweeps when raised by up.
  void ExtrudedPieces(const TsgDashPieces& pieces, const TFPoint& up);
  // A curve through the line-type pattern in effect. continuous: one run
  // along the whole curve (circles, arcs, splines); otherwise the polyline's
  // vertex runs, or with polylineMode its whole length from the first point.
  void Curve(std::span<const TFPoint> points, bool closed, bool continuous,
             std::span<const std::int32_t> runs, bool polylineMode);
  // The same into pieces_; false when the curve is drawn solid.
  bool DashCurve(std::span<const TFPoint> points, bool closed, bool continuous,
                 std::span<const std::int32_t> runs, bool polylineMode);
  // Sets up the dasher for the entity; false when it is drawn solid.
  bool UsePattern(const TsgDXFEntity& entity, bool polylineMode = false);
  // A wide polyline with a pattern: its dashes as filled quadrilaterals;
  // false when it is drawn with its solid outline.
  bool DrawWideDashed(const TsgDXFPolyline& poly, std::span<const TFPoint> points);
  // The runs of a wide polyline that have no width, as thin lines.
  void DrawThinRuns(const TsgDXFPolyline& poly, std::span<const TFPoint> points);

  // --- kinds ----------------------------------------------------------------
  void DrawPoint(const TsgDXFPoint& point, std::uint32_t colour);
  void DrawLine(const TsgDXFLine& line);
  void DrawSolid(const TsgDXFSolid& solid, std::uint32_t colour);
  void Draw3dFace(const TsgDXFSolid& face);
  void DrawPolylineCurve(const TsgCADBasePolyline& curve, std::uint32_t colour);
  void DrawMesh(const TsgDXFPolyline& mesh);
  void DrawFill(const TsgDXFEntity& entity, std::uint32_t colour);
  // Fills the rings gathered in pts_/counts_ with a brush: one ring as a
  // polygon, several as the banded rectangles of their even-odd area.
  void FillRings(std::uint32_t brush);
  // Text, attributes and shapes (draw_text.cpp).
  void DrawText(const TsgDXFEntity& entity, std::uint32_t colour);
  // The characters of a text drawn through m (font units to device).
  void SendTextRun(const TsgDXFText& text, const TFMatrix& m);
  // Announces the layer of what is drawn next, when the image is asked to.
  void MarkLayer(const TsgDXFLayer* layer);
  // A point through m (already composed with the draw matrix) in device units.
  static TPoint ToDeviceFrom(const TFPoint& p, const TFMatrix& m);
  // Hatches and the other fill kinds: fill and pattern lines (draw_hatch.cpp).
  void DrawHatch(const TsgDXFEntity& entity, std::uint32_t colour);
  // Raster images and wipeouts (draw_image.cpp).
  void DrawImage(const TsgDXFEntity& entity, std::uint32_t colour);
  // The part of a ray or construction line inside the extent of the other
  // entities (and the clip), in the entity's coordinates; false when none.
  bool ClipRay(const TsgDXFRay& ray, TFPoint ends[2]) const;
  bool EnterViewport(TsgDXFEntity& entity);
  bool EnterInsert(TsgDXFEntity& entity);

  TsgCADImage& image_;
  TsgOutputHooks& hooks_;
  TsgCADIterate params_;
  // The database whose header applies: the top drawing, or the external
  // drawing an xref is drawing.
  std::vector<TsgDXFConverter*> converters_;
  TRegionRect page_;
  // The extent of the layout's entities in device units (rays and
  // construction lines stop at it); bad when the layout has none.
  TFRect extent_ = EmptyBox;
  // The visible ends of the ray being drawn.
  TFPoint ray_ends_[2]{};
  // The current clip, shared with the saved states that hold the same area
  // (saving a state never copies a region).
  std::shared_ptr<const TsgRegion> clip_;
  std::vector<Saved> saved_;
  std::vector<Pending> pending_;
  static constexpr std::uint32_t kUnset = 0xFFFFFFFFu;
  std::uint32_t pen_ = kUnset;
  std::uint32_t brush_ = kUnset;
  double width_ = -1.0;
  // The entity being drawn and its pattern (nullptr: solid).
  const TsgDXFEntity* current_entity_ = nullptr;
  const TsgLines* pattern_ = nullptr;
  // The pattern of the last line type, layer and insert pattern looked up.
  struct PatternKey {
    const TsgDXFLineType* LineType = nullptr;
    const TsgDXFLayer* Layer = nullptr;
    const TsgLines* ByBlock = nullptr;
    const TsgLines* Pattern = nullptr;
    bool Valid = false;
  };
  PatternKey pattern_key_;
  TsgDasher dasher_;
  // Scratch buffers reused from entity to entity.
  std::vector<TPoint> pts_;
  std::vector<std::int32_t> counts_;
  std::vector<TFPoint> world_;
  // Points of the curve being drawn when the curve does not keep them.
  TFPointList curve_points_;
  TsgDashPieces pieces_;
  std::vector<TsgWideRun> wide_runs_;
  // Layer marks: each layer's place in the drawing's layer table (filled on
  // first use).
  std::unordered_map<const TsgDXFLayer*, int> layer_order_;
  TsgWideDashes wide_;
};

}  // namespace plotwright
