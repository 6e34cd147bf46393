// Readers of viewports, raster images and wipeouts. OLE frames have no
// model object yet and are stepped over by their size.
#include <algorithm>
#include <memory>
#include <vector>

#include "dwg/dwg_object.h"
#include "dwg/dwg_reader.h"
#include "model/converter.h"
#include "model/extended_data.h"
#include "model/images.h"
#include "model/viewports.h"

namespace plotwright {

namespace {

class TdwgViewport : public TdwgEntityOf<TsgDXFViewport> {
 public:
  using TdwgEntityOf::TdwgEntityOf;
  const char* ReaderName() const override { return "TdwgViewport"; }
  bool WantsExtendedData() const override { return true; }
  // Releases 13 and 14 keep the view in the extended data; later releases
  // repeat it in the data, which is read after and wins.
  void AddExtendedData(TsgCADExtendedData& data) override {
    TsgDXFViewport* vp = Obj();
    for (int i = 0; i < data.Count(); ++i) {
      const TsgExtDataItem& item = data.Item(i);
      switch (item.Code) {
        case 1003:
          vp->FrozenLayers().Add(item.Int);
          break;
        case 1010:
          ++points_;
          if (points_ == 1) vp->ViewTarget = {item.X, item.Y, item.Z};
          if (points_ == 2) vp->ViewDirection = {item.X, item.Y, item.Z};
          break;
        case 1040:
          ++doubles_;
          switch (doubles_) {
            case 1:
              vp->ViewTwistAngle = static_cast<float>(item.X * kDwgRadToDeg);
              break;
            case 2:
              vp->MSpaceHeight = item.X;
              break;
            case 3:
              vp->MSpaceCenter.x += item.X;
              break;
            case 4:
              vp->MSpaceCenter.y += item.X;
              break;
            case 6:
              vp->FrontClipPlane = static_cast<float>(item.X);
              break;
            case 7:
              vp->BackClipPlane = static_cast<float>(item.X);
              break;
            default:
              break;
          }
          break;
        default:
          break;
      }
    }
  }
  void ReadEntityData() override {
    TsgDXFViewport* vp = Obj();
    vp->PSpaceCenter = P3BD();
    vp->PSpaceWidth = BD();
    vp->PSpaceHeight = BD();
    if (V < acR2000) return;
    vp->ViewTarget = P3BD();
    vp->ViewDirection = P3BD();
    vp->ViewTwistAngle = static_cast<float>(BD() * kDwgRadToDeg);
    vp->MSpaceHeight = BD();
    BD();
    vp->FrontClipPlane = static_cast<float>(BD());
    vp->BackClipPlane = static_cast<float>(BD());
    BD();
    vp->MSpaceCenter = P2RD();
    P2RD();
    P2RD();
    P2RD();
    BS();
    if (V >= acR2007) BS();
    frozenCount_ = BL();
    const auto status = static_cast<std::uint32_t>(BL());
    // Bit 7 of the status (fast zoom) is not the entity's invisibility.
    vp->SetFlags((status & ~kEntityInvisibleFlag) | (vp->Flags() & kEntityInvisibleFlag));
    // The rest (style sheet, render mode, the viewport's coordinate system,
    // shade-plot mode) is not used; the handles are found by the data size.
  }
  void ReadEntityHandles() override {
    TsgDXFViewport* vp = Obj();
    if (V < acR2000) {
      HV();
      return;
    }
    // The count is the file's word: the handles end with the stream.
    for (std::int32_t i = 0; i < frozenCount_ && HandlesLeft(); ++i)
      vp->FrozenLayers().Add(static_cast<std::int64_t>(HV()));
    if (!HandlesLeft()) return;
    vp->ClippingBoundaryHandle = HV();
  }
  void Link() override {
    TdwgEntity::Link();
    TsgDXFViewport* vp = Obj();
    if (vp->ClippingBoundaryHandle != 0)
      vp->SetClippingBoundary(R.ObjectByHandle(vp->ClippingBoundaryHandle));
  }

 private:
  std::int32_t frozenCount_ = 0;
  int points_ = 0;
  int doubles_ = 0;
};

// Wipeouts and images share the frame and the clipping boundary.
template <typename T>
class TdwgWipeOutOf : public TdwgEntityOf<T> {
 public:
  using TdwgEntityOf<T>::TdwgEntityOf;
  const char* ReaderName() const override { return "TdwgWipeOut"; }
  void ReadEntityData() override {
    T* w = this->Obj();
    this->BL();
    w->SetPoint(this->P3BD());
    w->UVector = this->P3BD();
    w->VVector = this->P3BD();
    w->Size = this->P2RD();
    w->SetFlags(static_cast<std::uint32_t>(this->BS()) & 0xFFFF);
    w->ClippingOn = static_cast<std::uint8_t>(this->B());
    const int brightness = this->RC();
    const int contrast = this->RC();
    const int fade = this->RC();
    SetLevels(brightness, contrast, fade);
    if (this->V >= acR2010) this->B();
    const int clipType = this->BS();
    w->ClipType = static_cast<std::uint8_t>(clipType);
    if (clipType == 1) {
      for (int i = 0; i < 2; ++i) {
        const TFPoint p = this->P2RD();
        w->AddClipPoint(p.x, p.y);
      }
    } else if (clipType == 2) {
      // Vertices are added as read: a lying count ends at the object's end.
      const std::int32_t count = this->BL();
      for (std::int32_t i = 0; i < count; ++i) {
        const TFPoint p = this->P2RD();
        w->AddClipPoint(p.x, p.y);
      }
    }
  }

 protected:
  virtual void SetLevels(int, int, int) {}
};

std::uint8_t Percent(int v) { return static_cast<std::uint8_t>(std::clamp(v, 0, 100)); }

class TdwgImageEnt : public TdwgWipeOutOf<TsgDXFImageEnt> {
 public:
  using TdwgWipeOutOf::TdwgWipeOutOf;
  const char* ReaderName() const override { return "TdwgImageEnt"; }
  void ReadEntityHandles() override { defHandle_ = HV(); }
  void Link() override {
    TdwgEntity::Link();
    if (auto* def = dynamic_cast<TsgDXFImageDef*>(R.ObjectByHandle(defHandle_)))
      Obj()->SetImageDef(def);
  }

 protected:
  void SetLevels(int brightness, int contrast, int fade) override {
    TsgDXFImageEnt* image = Obj();
    image->Brightness = Percent(brightness);
    image->Contrast = Percent(contrast);
    image->Fade = Percent(fade);
  }

 private:
  std::uint64_t defHandle_ = 0;
};

}  // namespace

void AddDwgViewportImageReaders(TdwgTypeTable& table) {
  table.Add(34, &MakeDwgReader<TdwgViewport>);
  table.Add(54, &MakeDwgReader<TdwgImageEnt>);
  table.Add(85, &MakeDwgReader<TdwgWipeOutOf<TsgCADWipeout>>);
}

}  // namespace plotwright
