// Splines (by control points and knots, or through fit points) and helixes.
// Splines are always in world coordinates.
#pragma once

#include <cstdint>

#include "model/curves.h"

namespace plotwright {

// Spline flags.
inline constexpr std::uint32_t kSplineClosed = 0x01;
inline constexpr std::uint32_t kSplinePeriodic = 0x02;
inline constexpr std::uint32_t kSplineRational = 0x04;
inline constexpr std::uint32_t kSplinePlanar = 0x08;
inline constexpr std::uint32_t kSplineLinear = 0x10;

class TsgDXFSpline : public TsgCADBasePolyline {
 public:
  const char* ClassName() const override { return "TsgDXFSpline"; }
  TsgCADEntityKind Kind() const override { return ceSpline; }
  std::uint8_t CurveResolutionUse() const override { return cruSpline; }

  std::uint8_t Degree() const { return degree_; }
  void SetDegree(std::uint8_t d) { degree_ = d; }
  const TFPoint& StartTangentVector() const { return startTangent_; }
  void SetStartTangentVector(const TFPoint& v) { startTangent_ = v; }
  const TFPoint& EndTangentVector() const { return endTangent_; }
  void SetEndTangentVector(const TFPoint& v) { endTangent_ = v; }
  TFPointList& ControlPoints() { return controlPoints_; }
  const TFPointList& ControlPoints() const { return controlPoints_; }
  TFPointList& FitPoints() { return fitPoints_; }
  const TFPointList& FitPoints() const { return fitPoints_; }
  TsgSingleList& Knots() { return knots_; }
  const TsgSingleList& Knots() const { return knots_; }
  TsgSingleList& Weights() { return weights_; }
  const TsgSingleList& Weights() const { return weights_; }
  // How fit points are spaced in the curve's parameter: by chord length (the
  // default), by its square root, or evenly. The end tangents are the
  // derivatives in that parameter.
  enum class FitParameter : std::uint8_t { Chord, SqrtChord, Uniform };
  FitParameter FitParameterization() const { return fitParameter_; }
  void SetFitParameterization(FitParameter p) { fitParameter_ = p; }
  // Total chord length of the fit points (after duplicates are dropped).
  double FitChordLength() const { return fitChordLength_; }

  void Assign(const TsgDXFEntity& source) override;

 protected:
  void FinishPoints(TsgDXFConverter* converter) override;
  void InterpolateFitPoints(int parts);

  std::uint8_t degree_ = 3;
  TFPoint startTangent_{0, 0, 0};
  TFPoint endTangent_{0, 0, 0};
  TFPointList controlPoints_;
  TFPointList fitPoints_;
  TsgSingleList knots_;
  TsgSingleList weights_;
  double fitChordLength_ = 0.0;
  FitParameter fitParameter_ = FitParameter::Chord;
};

class TsgCADHelix : public TsgDXFSpline {
 public:
  const char* ClassName() const override { return "TsgCADHelix"; }
  TsgCADEntityKind Kind() const override { return ceHelix; }

  // Point is the axis base point.
  const TFPoint& Start() const { return start_; }
  void SetStart(const TFPoint& p) { start_ = p; }
  // End radius.
  double Radius() const { return radius_; }
  void SetRadius(double r) { radius_ = r; }
  double Turns() const { return turns_; }
  void SetTurns(double t) { turns_ = t; }
  double TurnHeight() const { return turnHeight_; }
  void SetTurnHeight(double h) { turnHeight_ = h; }
  bool Clockwise() const { return clockwise_; }
  void SetClockwise(bool cw) { clockwise_ = cw; }
  void Assign(const TsgDXFEntity& source) override;

  // Largest number of steps a helix is drawn with, whatever its turn count.
  static constexpr int kMaxSteps = 1 << 16;

 protected:
  void FinishPoints(TsgDXFConverter* converter) override;

 private:
  TFPoint start_{0, 0, 0};
  double radius_ = 0.0;
  double turns_ = 1.0;
  double turnHeight_ = 0.0;
  bool clockwise_ = false;
};

}  // namespace plotwright
