// Readers of raster images, wipeouts and their display variables.
#include <type_traits>

#include "dxf/dxf_graphic.h"
#include "dxf/dxf_records.h"
#include "model/images.h"

namespace plotwright {

namespace {

// 0..100, as the file's byte.
std::uint8_t Percent(std::int32_t v) { return static_cast<std::uint8_t>(std::clamp(v, 0, 100)); }

// Reads the clip groups straight into the model and hands every other code to ReadMore, which a
// derived reader can override. Codes it leaves to TdxfEntity are picked up again in Commit through
// WasRead, Points and I.
template <typename T>
class TdxfWipeoutBase : public TdxfGraphic<T> {
 public:
  void ReadGroup(TdxfLoader& loader) override {
    TdxfReader& r = loader.R;
    T* obj = this->Obj();
    switch (r.Code()) {
      case 14:
        // The x has to wait here because AddClipPoint takes both coordinates at once, so each 14
        // must come before its 24.
        pendingX_ = r.FloatValue();
        return;
      case 24:
        // Each y completes one clip vertex.
        obj->AddClipPoint(pendingX_, r.FloatValue());
        return;
      case 280:
        obj->ClippingOn = static_cast<std::uint8_t>(r.IntValue() != 0);
        return;
      case 290:
        // Clip mode: 0 (what files write for every ordinary clip) keeps the
        // inside, 1 the outside.
        obj->ClipInverted = r.IntValue() == 1;
        return;
      default:
        ReadMore(loader);
        return;
    }
  }
  void Commit(TdxfLoader& loader) override {
    TdxfEntity::Commit(loader);
    T* obj = this->Obj();
    // Points[0] to Points[3] hold groups 10 to 13 with their y and z partners. The insertion point
    // is set unconditionally; the other three replace the model's defaults only if their x or y
    // was in the file.
    obj->SetPoint(this->Points[0]);
    if (this->WasRead(11) || this->WasRead(21)) obj->UVector = this->Points[1];
    if (this->WasRead(12) || this->WasRead(22)) obj->VVector = this->Points[2];
    if (this->WasRead(13) || this->WasRead(23)) obj->Size = this->Points[3];
    // Only the low 16 bits are kept, so a value read as -1 becomes 65535.
    if (this->WasRead(70)) obj->SetFlags(static_cast<std::uint32_t>(this->I(70)) & 0xFFFF);
    if (this->WasRead(71)) obj->ClipType = static_cast<std::uint8_t>(this->I(71));
  }

 protected:
  virtual void ReadMore(TdxfLoader& loader) { TdxfEntity::ReadGroup(loader); }
  double pendingX_ = 0.0;
};

class TdxfWipeout : public TdxfWipeoutBase<TsgCADWipeout> {};

class TdxfImageEnt : public TdxfWipeoutBase<TsgDXFImageEnt> {
 public:
  void Commit(TdxfLoader& loader) override {
    TdxfWipeoutBase::Commit(loader);
    // The definition is in OBJECTS, read later: linked by handle.
    if (defHandle_ != 0) Obj()->SetImageDefLink(TsgLinkObject::ByHandle(defHandle_));
  }

 protected:
  void ReadMore(TdxfLoader& loader) override {
    TdxfReader& r = loader.R;
    switch (r.Code()) {
      case 281:
        Obj()->Brightness = Percent(r.IntValue());
        return;
      case 282:
        Obj()->Contrast = Percent(r.IntValue());
        return;
      case 283:
        Obj()->Fade = Percent(r.IntValue());
        return;
      case 340:
        defHandle_ = r.HandleValue();
        return;
      default:
        TdxfEntity::ReadGroup(loader);
        return;
    }
  }

 private:
  std::uint64_t defHandle_ = 0;
};

// OBJECTS entries with a display-frame value.
template <typename T>
class TdxfVariables : public TdxfEntity {
 public:
  // The model is created as exactly T, which is what makes the static_cast in Commit valid.
  TdxfVariables() {
    RecordClass = TdxfReaderClass::NonGraphic;
    Own(std::make_unique<T>());
  }
  void Commit(TdxfLoader& loader) override {
    TdxfObject::Commit(loader);
    auto* v = static_cast<T*>(Model);
    if (WasRead(70)) v->DisplayFrame = static_cast<std::uint8_t>(I(70) != 0);
    // Only raster variables read 71 and 72. The test is made at compile time, so the other T needs
    // no DisplayQuality or Units member.
    if constexpr (std::is_same_v<T, TsgCADRasterVariables>) {
      if (WasRead(71)) v->DisplayQuality = static_cast<std::uint8_t>(I(71) != 0);
      if (WasRead(72)) v->Units = static_cast<std::uint8_t>(I(72));
    }
  }
};

}  // namespace

void AddDxfImageReaders(std::vector<TdxfRecordEntry>& table) {
  table.push_back({"IMAGE", &MakeDxfReader<TdxfImageEnt>});
  table.push_back({"WIPEOUT", &MakeDxfReader<TdxfWipeout>});
  table.push_back({"RASTERVARIABLES", &MakeDxfReader<TdxfVariables<TsgCADRasterVariables>>});
  table.push_back({"WIPEOUTVARIABLES", &MakeDxfReader<TdxfVariables<TsgCADWipeoutVariables>>});
}

}  // namespace plotwright
