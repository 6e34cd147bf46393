/*
 * Maps pixel positions of wipeouts and images into the drawing, finds and loads picture files, and
 * derives the bitmap to be drawn. A definition's Prepare loads a shared, read-only picture; an
 * image's Prepare takes that picture, or its own graphic, and reduces or adjusts it into the
 * output. Definitions must therefore be prepared before their images. The two sides point at each
 * other without ownership, so links are changed through SetImageDef, and each side breaks them
 * when it is cleared or destroyed.
 */
#include "model/images.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "kernel/geometry.h"
#include "model/converter.h"
#include "model/xref.h"
#include "platform/image_decoders.h"

namespace plotwright {

namespace fs = std::filesystem;

namespace {

double Length2D(const TFPoint& v) { return std::hypot(v.x, v.y); }

bool Near(double a, double b) { return std::fabs(a - b) <= 1e-6; }

}  // namespace

// --- wipeout -------------------------------------------------------------------

TFPoint TsgCADWipeout::PixelToWorld(double u, double v) const {
  // UVector and VVector are the steps of one pixel. With the point at (10, 20), U = (0.1, 0, 0)
  // and V = (0, 0.1, 0), pixel position (50, 20) lands at (15, 22).
  return TFPoint{point_.x + u * UVector.x + v * VVector.x, point_.y + u * UVector.y + v * VVector.y,
                 point_.z + u * UVector.z + v * VVector.z};
}

std::array<TFPoint, 4> TsgCADWipeout::Corners() const {
  // The order is origin, end of U, end of V, opposite corner. That is enough for a box, but
  // walking the outline takes 0, 1, 3, 2.
  return {point_, PixelToWorld(Size.x, 0), PixelToWorld(0, Size.y), PixelToWorld(Size.x, Size.y)};
}

double TsgCADWipeout::Width() const { return Length2D(UVector) * Size.x; }

double TsgCADWipeout::Height() const { return Length2D(VVector) * Size.y; }

bool TsgCADWipeout::HasClipBoundary() const {
  const int n = clipPoints_.Count();
  // Type 1 is a rectangle given by two opposite corners; other types are polygons and need three
  // points to enclose an area.
  if (ClipType != 1) return n >= 3;
  if (n < 2) return false;
  const TF2DPoint a = clipPoints_[0];
  const TF2DPoint b = clipPoints_[1];
  // The rectangle of the whole image runs from -0.5 to size - 0.5.
  const double x0 = std::min(a.x, b.x), x1 = std::max(a.x, b.x);
  // The two corners may come in either order, so they are sorted before the comparison.
  const double y0 = std::min(a.y, b.y), y1 = std::max(a.y, b.y);
  // A rectangle around the whole image clips nothing and counts as no boundary: for 640 x 480 that
  // is (-0.5, -0.5) to (639.5, 479.5).
  return !(Near(x0, -0.5) && Near(y0, -0.5) && Near(x1, Size.x - 0.5) && Near(y1, Size.y - 0.5));
}

void TsgCADWipeout::FinishPoints(TsgDXFConverter*) {
  // The points are rebuilt from the clip data, so repeated calls don't append to the earlier
  // outline.
  points_.Clear();
  // Clip coordinates have pixel centres at whole numbers and run downwards, while VVector runs
  // upwards from the insertion point. Hence the half-pixel shift and the flip: at height 480, v =
  // -0.5 becomes 480 and v = 479.5 becomes 0.
  auto map = [this](double u, double v) { points_.Add(PixelToWorld(u + 0.5, Size.y - 0.5 - v)); };
  const int n = clipPoints_.Count();
  if (ClipType == 1) {
    if (n < 2) return;
    const TF2DPoint p = clipPoints_[0];
    const TF2DPoint q = clipPoints_[1];
    points_.SetCapacity(4);
    // Two opposite corners are expanded to four in outline order, so that neighbours in the list
    // share an edge.
    map(p.x, p.y);
    map(q.x, p.y);
    map(q.x, q.y);
    map(p.x, q.y);
    return;
  }
  points_.SetCapacity(n);
  for (int i = 0; i < n; ++i) map(clipPoints_[i].x, clipPoints_[i].y);
}

void TsgCADWipeout::Assign(const TsgDXFEntity& source) {
  TsgCADBasePolyline::Assign(source);
  if (const auto* s = dynamic_cast<const TsgCADWipeout*>(&source)) {
    clipPoints_ = s->clipPoints_;
    ClipType = s->ClipType;
    ClippingOn = s->ClippingOn;
    ClipInverted = s->ClipInverted;
    UVector = s->UVector;
    VVector = s->VVector;
    Size = s->Size;
  }
}

// --- image definition --------------------------------------------------------------

TsgDXFImageDef::~TsgDXFImageDef() { TsgDXFImageDef::ClearData(); }

std::string TsgDXFImageDef::DefaultName() const {
  std::string_view name = FileName;
  const std::size_t slash = name.find_last_of("/\\");
  if (slash != std::string_view::npos) name.remove_prefix(slash + 1);
  const std::size_t dot = name.rfind('.');
  // Only the last extension goes: "pics/plan.v2.png" gives "plan.v2". A name such as ".png"
  // becomes empty and falls back to the class's default name.
  if (dot != std::string_view::npos) name = name.substr(0, dot);
  if (name.empty()) return DefaultNameOf(ClassName());
  return std::string(name);
}

std::string ResolveImagePath(std::string_view fileName, const std::string& baseFolder,
                             const std::vector<std::string>& searchFolders) {
  const std::string p = ToForwardSlashes(fileName);
  if (p.empty()) return {};
  // Network paths are never probed; their file name may still lie beside the
  // drawing.
  if (!p.starts_with("//")) {
    // First attempt, with the path as stored: an absolute one directly, a relative one from the
    // base folder. Without a base folder a relative path is not tried here.
    const fs::path path(p);
    std::string found;
    if (path.is_absolute())
      found = FindFileIgnoringCase(p);
    else if (!baseFolder.empty())
      found = FindFileIgnoringCase((fs::path(ToForwardSlashes(baseFolder)) / path).string());
    if (!found.empty()) return found;
  }
  // Second attempt, with the bare file name, for drawings moved away from their pictures:
  // "D:/old/a.png" is looked up as "a.png" in the base folder and then in the search folders,
  // where the first hit wins.
  const std::string name =
      p.substr(p.find_last_of('/') == std::string::npos ? 0 : p.find_last_of('/') + 1);
  if (name.empty() || name == "." || name == "..") return {};
  auto in = [&name](const std::string& folder) -> std::string {
    // Joining an empty folder would leave a bare name, which would be looked up in the process's
    // current directory.
    if (folder.empty()) return {};
    return FindFileIgnoringCase((fs::path(ToForwardSlashes(folder)) / name).string());
  };
  if (std::string r = in(baseFolder); !r.empty()) return r;
  for (const std::string& folder : searchFolders)
    if (std::string r = in(folder); !r.empty()) return r;
  return {};
}

void TsgDXFImageDef::Prepare(TsgDXFConverter* converter) {
  if (FileName.empty()) return;
  std::string base;
  std::vector<std::string> folders;
  if (converter != nullptr) {
    base = DrawingFolder(*converter);
    folders = converter->SearchPaths;
  }
  const std::string path = ResolveImagePath(FileName, base, folders);
  // The same path with a picture already loaded is not read again. Only the path is compared, so a
  // changed file is picked up after ClearData.
  if (!path.empty() && path == loadedPath_ && picture_) return;
  picture_.reset();
  loadedPath_.clear();
  if (path.empty()) return;
  try {
    picture_ = std::make_shared<const TsgBitmap>(LoadImageFile(path));
    // Recorded only after a successful load, so a failed file is tried again at the next Prepare.
    loadedPath_ = path;
  } catch (const std::exception&) {
    // A picture that cannot be read leaves the definition empty.
    picture_.reset();
  }
}

void TsgDXFImageDef::ClearData() {
  picture_.reset();
  loadedPath_.clear();
  std::vector<TsgDXFImageEnt*> images;
  // The list is emptied before the walk. DefinitionGone clears the image's pointer directly,
  // because SetImageDef would go back and erase from this definition's list.
  images.swap(images_);
  for (TsgDXFImageEnt* image : images) image->DefinitionGone();
}

void TsgDXFImageDef::Assign(const TsgDXFEntity& source) {
  TsgDXFDictionaryItem::Assign(source);
  if (const auto* s = dynamic_cast<const TsgDXFImageDef*>(&source)) {
    FileName = s->FileName;
    // The bitmap is shared, not duplicated. The list of images is not copied, since those images
    // still point at the source.
    picture_ = s->picture_;
    loadedPath_ = s->loadedPath_;
  }
}

// --- image ---------------------------------------------------------------------------

TsgDXFImageEnt::~TsgDXFImageEnt() { SetImageDef(nullptr); }

void TsgDXFImageEnt::SetImageDef(TsgDXFImageDef* definition) {
  // Any call drops a pending link, even with the definition already set or with null; ClearData
  // and SetImageDefLink build on this.
  link_.reset();
  if (definition == imageDef_) return;
  if (imageDef_ != nullptr) {
    auto& list = imageDef_->images_;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
  }
  imageDef_ = definition;
  if (imageDef_ == nullptr) return;
  imageDef_->images_.push_back(this);
  // A graphic set on the image itself takes precedence over the definition's picture.
  if (!ownGraphic_ && imageDef_->picture_) TakePicture(imageDef_->picture_);
}

void TsgDXFImageEnt::SetImageDefLink(TsgLinkObject link) {
  SetImageDef(nullptr);
  // Must follow the SetImageDef call, which would otherwise discard the new link.
  link_ = std::make_unique<TsgLinkObject>(std::move(link));
}

void TsgDXFImageEnt::DefinitionGone() {
  imageDef_ = nullptr;
  if (!ownGraphic_) {
    picture_.reset();
    output_.reset();
  }
}

void TsgDXFImageEnt::TakePicture(std::shared_ptr<const TsgBitmap> picture) {
  picture_ = std::move(picture);
  // The output was derived from the previous picture and is stale now; Prepare makes it anew.
  output_.reset();
  if (!picture_) return;
  // Bit 0 mirrors whether the picture has one bit per pixel; the other flag bits are kept.
  imageFlags_ = static_cast<std::uint8_t>((imageFlags_ & ~1u) | (picture_->BitsPerPixel == 1));
  TransparentColor = picture_->TransparentColor;
}

void TsgDXFImageEnt::SetGraphic(std::shared_ptr<const TsgBitmap> graphic) {
  // Passing null gives up the image's own graphic and returns to the definition's picture, if it
  // has one.
  ownGraphic_ = graphic != nullptr;
  if (graphic)
    TakePicture(std::move(graphic));
  else if (imageDef_ != nullptr && imageDef_->picture_)
    TakePicture(imageDef_->picture_);
  else
    TakePicture(nullptr);
}

void TsgDXFImageEnt::SetTransparent(bool on) {
  if (on)
    polyFlags_ |= kImageTransparent;
  else
    polyFlags_ &= ~kImageTransparent;
}

std::string TsgDXFImageEnt::DefaultName() const {
  std::string name = DefaultNameOf(ClassName());
  if (!picture_) return name;
  name += ' ';
  name += std::to_string(picture_->Width);
  name += " x ";
  name += std::to_string(picture_->Height);
  return name;
}

void TsgDXFImageEnt::Prepare(TsgDXFConverter* converter) {
  output_.reset();
  // Fetched again because the definition may have loaded or dropped its picture since the two were
  // linked.
  if (!ownGraphic_) TakePicture(imageDef_ != nullptr ? imageDef_->picture_ : nullptr);
  TsgCADWipeout::Prepare(converter);
  if (!picture_ || !picture_->IsConsistent()) return;
  const bool neutral = Brightness == 50 && Contrast == 50 && Fade == 0;
  // Widened before multiplying: 50000 x 50000 is 2.5 billion and would overflow 32 bits.
  const bool large =
      static_cast<std::int64_t>(picture_->Width) * picture_->Height > kReduceImagePixels;
  if (neutral && !large) {
    // With nothing to change, the output shares the picture instead of copying its pixels.
    output_ = picture_;
    return;
  }
  try {
    // Reduction comes first, so the adjustment runs over fewer pixels.
    TsgBitmap out = large ? ReduceLargeBitmap(*picture_) : *picture_;
    if (!neutral) out = AdjustPicture(out, Brightness, Contrast, Fade);
    output_ = std::make_shared<const TsgBitmap>(std::move(out));
  } catch (const std::exception&) {
    output_.reset();
  }
}

void TsgDXFImageEnt::ResolveReferences(TsgDXFConverter* converter) {
  TsgCADWipeout::ResolveReferences(converter);
  if (!link_ || converter == nullptr) return;
  // If the link does not lead to an image definition it is kept, and a later call can try again.
  if (auto* def =
          dynamic_cast<TsgDXFImageDef*>(link_->Resolve(converter->SectionByKind(skImageDefs))))
    SetImageDef(def);
}

void TsgDXFImageEnt::ClearData() {
  SetImageDef(nullptr);
  ownGraphic_ = false;
  picture_.reset();
  output_.reset();
  TsgCADWipeout::ClearData();
}

void TsgDXFImageEnt::Assign(const TsgDXFEntity& source) {
  TsgCADWipeout::Assign(source);
  const auto* s = dynamic_cast<const TsgDXFImageEnt*>(&source);
  if (s == nullptr) return;
  TransparentColor = s->TransparentColor;
  Brightness = s->Brightness;
  Contrast = s->Contrast;
  Fade = s->Fade;
  imageFlags_ = s->imageFlags_;
  SetImageDef(s->imageDef_);
  // Copied after SetImageDef, which clears the link.
  if (s->link_) link_ = std::make_unique<TsgLinkObject>(*s->link_);
  ownGraphic_ = s->ownGraphic_;
  picture_ = s->picture_;
  output_ = s->output_;
}

void TsgDXFImageEnt::ExpandBoxExtra(TFRect& box) const {
  // Uses the whole image rectangle, so the box does not shrink when the image is clipped.
  for (const TFPoint& p : Corners()) ExpandBox(box, p);
}

// --- variables ------------------------------------------------------------------------

int ImageFrame(const TsgDXFConverter& converter) {
  const TsgDXFEntity* objects = converter.SectionByKind(skObjects);
  if (objects == nullptr) return 1;
  if (const auto* v =
          dynamic_cast<const TsgCADRasterVariables*>(objects->FindByName("RASTERVARIABLES")))
    return v->DisplayFrame;
  return 1;
}

bool WipeoutFrameHidden(const TsgDXFConverter& converter) {
  const TsgDXFEntity* objects = converter.SectionByKind(skObjects);
  if (objects == nullptr) return false;
  const auto* v =
      dynamic_cast<const TsgCADWipeoutVariables*>(objects->FindByName("WIPEOUTVARIABLES"));
  // Hidden needs an existing record with value 0; a drawing without the record shows the frame.
  return v != nullptr && v->DisplayFrame == 0;
}

// --- adjustments ------------------------------------------------------------------------

TsgBitmap AdjustPicture(const TsgBitmap& picture, int brightness, int contrast, int fade) {
  std::array<std::uint8_t, 256> lut{};
  // Contrast 50 gives factor 1, 100 gives 2, and 0 flattens everything to mid-grey. Brightness
  // shifts by up to 127.5 either way.
  const double k = std::clamp(contrast, 0, 100) / 50.0;
  const double shift = (std::clamp(brightness, 0, 100) - 50) * 2.55;
  const double f = std::clamp(fade, 0, 100) / 100.0;
  for (int v = 0; v < 256; ++v) {
    // Value 100 at contrast 100, brightness 60 and fade 20: -27.5 * 2 + 127.5 + 25.5 = 98, then
    // fading adds 157 * 0.2 and gives 129 after rounding.
    double x = (v - 127.5) * k + 127.5 + shift;
    x = std::clamp(x, 0.0, 255.0);
    // Fading blends towards the page.
    x += (255.0 - x) * f;
    lut[static_cast<std::size_t>(v)] = static_cast<std::uint8_t>(std::lround(x));
  }
  if (!picture.IsConsistent()) return picture;
  if (picture.IsIndexed()) {
    // Indexed pictures need only their palette changed; the pixel indexes stay. The top byte of
    // each entry becomes 0.
    TsgBitmap out = picture;
    for (std::uint32_t& c : out.Palette)
      c = lut[c & 0xFF] | (static_cast<std::uint32_t>(lut[(c >> 8) & 0xFF]) << 8) |
          (static_cast<std::uint32_t>(lut[(c >> 16) & 0xFF]) << 16);
    return out;
  }
  TsgBitmap out;
  out.Width = picture.Width;
  out.Height = picture.Height;
  out.BitsPerPixel = 24;
  out.Stride = TsgBitmap::MinStride(out.Width, 24);
  out.Pixels.resize(out.Stride * static_cast<std::size_t>(out.Height));
  out.Transparent = picture.Transparent;
  out.TransparentColor = picture.TransparentColor;
  std::vector<std::uint8_t> rgb(out.Stride);
  for (std::int32_t y = 0; y < picture.Height; ++y) {
    BitmapRowToRgb(picture.Row(y), picture.Width, picture.BitsPerPixel, picture.Palette,
                   rgb.data());
    std::uint8_t* dst = out.Pixels.data() + static_cast<std::size_t>(y) * out.Stride;
    for (std::size_t x = 0; x < static_cast<std::size_t>(picture.Width); ++x) {
      // The three channels are written in reverse order, as the 24-bit rows store the colour the
      // other way round from the converted row.
      dst[3 * x] = lut[rgb[3 * x + 2]];
      dst[3 * x + 1] = lut[rgb[3 * x + 1]];
      dst[3 * x + 2] = lut[rgb[3 * x]];
    }
  }
  return out;
}

}  // namespace plotwright
