// Wipeouts and raster images: polyline-based entities whose outline comes
// from a clip boundary in pixel coordinates of an image placed on a
// parallelogram (insertion point, one vector per pixel along x and y, size in
// pixels). A raster image shows a picture loaded by its image definition from
// the file the drawing names; a wipeout masks its outline with the background.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "kernel/lists.h"
#include "model/curves.h"
#include "model/groups.h"
#include "platform/bitmap.h"

namespace plotwright {

class TsgDXFImageEnt;

// Display flags of wipeouts and images (the entity's Flags).
inline constexpr std::uint32_t kImageShow = 0x01;
inline constexpr std::uint32_t kImageShowUnaligned = 0x02;
inline constexpr std::uint32_t kImageUseClip = 0x04;
inline constexpr std::uint32_t kImageTransparent = 0x08;

class TsgCADWipeout : public TsgCADBasePolyline {
 public:
  TsgCADWipeout() { polyFlags_ = kImageShow | kImageShowUnaligned | kImageUseClip; }
  const char* ClassName() const override { return "TsgCADWipeout"; }
  TsgCADEntityKind Kind() const override { return ceWipeout; }

  // Clip boundary, pixel coordinates: integers at pixel centres, origin at
  // the centre of the upper-left pixel, y downwards.
  int ClipPointCount() const { return clipPoints_.Count(); }
  TF2DPoint ClipPoint(int index) const { return clipPoints_[index]; }
  void AddClipPoint(double x, double y) { clipPoints_.Add(TF2DPoint{x, y}); }
  void ClearClipPoints() { clipPoints_.Clear(); }
  // 1 rectangular (the first two points are opposite corners), else polygonal.
  std::uint8_t ClipType = 1;
  // Clipping state of the file.
  std::uint8_t ClippingOn = 0;
  // The clip is inverted: what lies outside the boundary shows.
  bool ClipInverted = false;
  // World vectors of one pixel along the image's x and (upward) y, and the
  // size in pixels.
  TFPoint UVector{1, 0, 0};
  TFPoint VVector{0, 1, 0};
  TFPoint Size{1, 1, 1};

  // Point + u * UVector + v * VVector.
  TFPoint PixelToWorld(double u, double v) const;
  // Point, PixelToWorld(Size.x, 0), PixelToWorld(0, Size.y),
  // PixelToWorld(Size.x, Size.y): lower left, lower right, upper left, upper right.
  std::array<TFPoint, 4> Corners() const;
  double Width() const;
  double Height() const;
  // The outline is always closed; SetClosed leaves the display flags alone.
  bool Closed() const { return true; }
  void SetClosed(bool) {}
  // The clip boundary is a polygon that differs from the whole image.
  bool HasClipBoundary() const;

  void Assign(const TsgDXFEntity& source) override;

 protected:
  // Maps the clip boundary to the world through pixel centres.
  void FinishPoints(TsgDXFConverter* converter) override;

  TF2DPointList clipPoints_;
};

// Image file reference of the IMAGEDEFS dictionary; loads the picture.
class TsgDXFImageDef : public TsgDXFDictionaryItem {
 public:
  ~TsgDXFImageDef() override;
  const char* ClassName() const override { return "TsgDXFImageDef"; }

  // As stored in the drawing (often a Windows path).
  std::string FileName;
  const std::shared_ptr<const TsgBitmap>& Picture() const { return picture_; }
  void SetPicture(std::shared_ptr<const TsgBitmap> picture) { picture_ = std::move(picture); }
  // The images that show this definition.
  const std::vector<TsgDXFImageEnt*>& Images() const { return images_; }

  // The file name without folder and extension.
  std::string DefaultName() const override;
  // Loads the picture: the path as stored, else the bare file name in the
  // drawing's folder and the database's search folders. A missing or broken
  // file leaves the picture empty.
  void Prepare(TsgDXFConverter* converter) override;
  // Drops the picture and tells the images.
  void ClearData() override;
  void Assign(const TsgDXFEntity& source) override;

 private:
  friend class TsgDXFImageEnt;
  std::shared_ptr<const TsgBitmap> picture_;
  std::string loadedPath_;
  std::vector<TsgDXFImageEnt*> images_;
};

class TsgDXFImageEnt : public TsgCADWipeout {
 public:
  TsgDXFImageEnt() { polyFlags_ = kImageShow | kImageShowUnaligned; }
  ~TsgDXFImageEnt() override;
  const char* ClassName() const override { return "TsgDXFImageEnt"; }
  TsgCADEntityKind Kind() const override { return ceImageEnt; }

  // Bit 0: the picture is a one-bit bitmap.
  std::uint8_t ImageFlags() const { return imageFlags_; }
  bool IsMonochrome() const { return (imageFlags_ & 1) != 0; }
  const std::shared_ptr<const TsgBitmap>& Picture() const { return picture_; }
  TsgDXFImageDef* ImageDef() const { return imageDef_; }
  const TsgLinkObject* ImageDefLink() const { return link_.get(); }
  void SetImageDef(TsgDXFImageDef* definition);
  // A definition named by handle, found when references are resolved.
  void SetImageDefLink(TsgLinkObject link);
  // Gives the image a picture of its own.
  void SetGraphic(std::shared_ptr<const TsgBitmap> graphic);
  bool Transparent() const { return (polyFlags_ & kImageTransparent) != 0; }
  void SetTransparent(bool on);
  std::uint32_t TransparentColor = 0xFFFFFF;
  // Picture adjustments, 0..100 (neutral 50, 50, 0).
  std::uint8_t Brightness = 50;
  std::uint8_t Contrast = 50;
  std::uint8_t Fade = 0;

  // The picture as it is output: reduced when very large, with brightness,
  // contrast and fade applied; nullptr without picture. Built by Prepare.
  const TsgBitmap* OutputBitmap() const { return output_.get(); }

  std::string DefaultName() const override;
  void Prepare(TsgDXFConverter* converter) override;
  void ResolveReferences(TsgDXFConverter* converter) override;
  void ClearData() override;
  void Assign(const TsgDXFEntity& source) override;

 protected:
  void ExpandBoxExtra(TFRect& box) const override;

 private:
  friend class TsgDXFImageDef;
  // Called by a definition that goes away.
  void DefinitionGone();
  void TakePicture(std::shared_ptr<const TsgBitmap> picture);

  TsgDXFImageDef* imageDef_ = nullptr;
  std::unique_ptr<TsgLinkObject> link_;
  std::shared_ptr<const TsgBitmap> picture_;
  bool ownGraphic_ = false;
  std::shared_ptr<const TsgBitmap> output_;
  std::uint8_t imageFlags_ = 0;
};

// The OBJECTS entries "WIPEOUTVARIABLES" and "RASTERVARIABLES".
class TsgCADWipeoutVariables : public TsgDXFDictionaryItem {
 public:
  const char* ClassName() const override { return "TsgCADWipeoutVariables"; }
  // Frames are shown (1) or hidden (0).
  std::uint8_t DisplayFrame = 1;
};

class TsgCADRasterVariables : public TsgCADWipeoutVariables {
 public:
  const char* ClassName() const override { return "TsgCADRasterVariables"; }
  std::uint8_t DisplayQuality = 1;
  std::uint8_t Units = 0;
};

// Whether image frames are drawn: the RASTERVARIABLES frame byte, 1 when the
// drawing has none.
int ImageFrame(const TsgDXFConverter& converter);
// True exactly when the drawing has WIPEOUTVARIABLES with frames hidden.
bool WipeoutFrameHidden(const TsgDXFConverter& converter);

// The file an image definition names: the path (Windows separators allowed,
// relative to baseFolder), else its bare file name in baseFolder and each
// search folder; letter case is ignored. "" when none exists.
std::string ResolveImagePath(std::string_view fileName, const std::string& baseFolder,
                             const std::vector<std::string>& searchFolders);

// A copy of a picture with brightness, contrast and fade applied (indexed
// pictures keep their indices and change their palette).
TsgBitmap AdjustPicture(const TsgBitmap& picture, int brightness, int contrast, int fade);

}  // namespace plotwright
