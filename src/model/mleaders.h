// Multileaders: one or more leader lines (straight or spline) from arrow tips
// to a landing, with a multi-line text or a block as content, drawn as an
// insert of a block the multileader builds for itself. The fields are plain
// values as the file formats carry them, so any reader can fill them; the
// style gives what the entity leaves unset.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/inserts.h"

namespace plotwright {

class TsgDXFBlock;
class TsgDXFMText;
class TsgDXFStyle;

// Entity kind of multileaders (a value the kind enumeration leaves free).
inline constexpr TsgCADEntityKind ceMLeader = static_cast<TsgCADEntityKind>(45);

// Leader line types.
inline constexpr std::uint8_t kMLeaderInvisible = 0;
inline constexpr std::uint8_t kMLeaderStraight = 1;
inline constexpr std::uint8_t kMLeaderSpline = 2;
// Content types.
inline constexpr std::uint8_t kMLeaderNoContent = 0;
inline constexpr std::uint8_t kMLeaderBlockContent = 1;
inline constexpr std::uint8_t kMLeaderMTextContent = 2;

// A multileader style (an item of the ACAD_MLEADERSTYLE dictionary). Lengths
// are drawing units before the style's Scale.
class TsgCADMLeaderStyle : public TsgDXFOwneredItem {
 public:
  const char* ClassName() const override { return "TsgCADMLeaderStyle"; }

  std::uint8_t ContentType = kMLeaderMTextContent;
  std::uint8_t LeaderLineType = kMLeaderStraight;
  TsgColorCAD LeaderColor = TsgColorCAD::FromIndex(0);  // by block
  bool EnableLanding = true;
  bool EnableDogleg = true;
  double DoglegLength = 8.0;
  double LandingGap = 2.0;
  std::uint64_t ArrowBlockHandle = 0;  // block record; 0: closed filled
  double ArrowSize = 4.0;
  std::uint64_t TextStyleHandle = 0;
  TsgColorCAD TextColor = TsgColorCAD::FromIndex(0);
  double TextHeight = 4.0;
  bool FrameText = false;
  std::uint64_t BlockHandle = 0;  // block record of block content
  TsgColorCAD BlockColor = TsgColorCAD::FromIndex(0);
  TFPoint BlockScale{1, 1, 1};
  double BlockRotation = 0.0;  // radians
  double Scale = 1.0;          // overall scale of the style
};

// One leader line: its vertices from the arrow tip on; the line goes on to
// the connection point of its root.
struct TsgMLeaderLine {
  std::vector<TFPoint> Points;
  std::optional<TsgColorCAD> Color;  // own colour, else the multileader's
};

// A root: the leader lines that meet at one connection point, and the
// dog-leg that leads from there towards the content.
struct TsgMLeaderRoot {
  bool HasConnection = false;
  TFPoint Connection{0, 0, 0};  // last leader point
  bool HasDoglegVector = false;
  TFPoint DoglegVector{1, 0, 0};
  double DoglegLength = 0.0;
  std::vector<TsgMLeaderLine> Lines;
};

// The text of an attribute of block content.
struct TsgMLeaderAttribute {
  std::uint64_t AttdefHandle = 0;  // the attribute definition in the block
  std::string Text;
};

class TsgCADMLeader : public TsgDXFInsert {
 public:
  TsgCADMLeader();
  ~TsgCADMLeader() override;
  const char* ClassName() const override { return "TsgCADMLeader"; }
  TsgCADEntityKind Kind() const override { return ceMLeader; }

  // Style (resolved by handle after loading; nullptr when absent).
  TsgCADMLeaderStyle* MLeaderStyle() const { return style_; }
  void SetMLeaderStyle(TsgCADMLeaderStyle* style) { style_ = style; }
  std::uint64_t StyleHandle = 0;

  // Leaders.
  std::vector<TsgMLeaderRoot> Roots;
  std::optional<std::uint8_t> LeaderLineType;  // kMLeader* line types
  std::optional<TsgColorCAD> LeaderColor;
  std::optional<bool> EnableLanding;
  std::optional<bool> EnableDogleg;
  std::optional<double> DoglegLength;
  std::optional<double> LandingGap;
  std::optional<double> ArrowSize;          // drawing units, scale applied
  std::optional<std::uint64_t> ArrowBlock;  // block record handle; 0: closed filled
  TsgDXFBlock* ArrowBlockObject = nullptr;  // set by readers that have it
  double OverallScale = 1.0;

  // Content.
  std::uint8_t ContentType = kMLeaderMTextContent;
  // Multi-line text content.
  std::string Text;  // with format codes
  TFPoint TextLocation{0, 0, 0};
  TFPoint TextDirection{1, 0, 0};
  double TextHeight = 0.0;
  double TextWidth = 0.0;           // 0: no wrapping
  double TextRotation = 0.0;        // radians
  std::uint8_t TextAttachment = 1;  // 1..9 as multi-line text
  double LineSpacingFactor = 1.0;
  std::uint8_t LineSpacingStyle = 1;
  std::optional<TsgColorCAD> TextColor;
  TsgDXFStyle* TextStyle = nullptr;
  std::optional<bool> FrameText;
  // Block content.
  std::uint64_t BlockHandle = 0;  // block record
  TsgDXFBlock* BlockObject = nullptr;
  TFPoint BlockLocation{0, 0, 0};
  TFPoint BlockScale{1, 1, 1};
  double BlockRotation = 0.0;  // radians
  std::optional<TsgColorCAD> BlockColor;
  std::vector<TsgMLeaderAttribute> Attributes;

  // The block built by Prepare (never part of BLOCKS).
  TsgDXFBlock* OwnBlock() const { return own_.get(); }

  void Prepare(TsgDXFConverter* converter) override;
  void ResolveReferences(TsgDXFConverter* converter) override;
  void Assign(const TsgDXFEntity& source) override;

 private:
  void AddLeaders(TsgDXFConverter* converter, const TsgColorCAD& color);
  void AddText(TsgDXFConverter* converter);
  void AddBlock(TsgDXFConverter* converter);
  void AddChild(TsgEntityPtr child, TsgDXFConverter* converter);
  TsgDXFBlock* BlockByHandle(TsgDXFConverter* converter, std::uint64_t handle) const;

  TsgCADMLeaderStyle* style_ = nullptr;
  std::unique_ptr<TsgDXFBlock> own_;
};

}  // namespace plotwright
