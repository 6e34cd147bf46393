// Small drawable entities for the model tests: a settable box and counters of
// the operations the database runs on them.
#pragma once

#include "model/entity.h"

namespace plotwright::testing {

class TestEntity : public TsgDXFCustomVertex {
 public:
  const char* ClassName() const override { return "TsgDXFTestEntity"; }
  TsgCADEntityKind Kind() const override { return cePoint; }
  TFRect GetBox() const override { return box; }
  void Prepare(TsgDXFConverter* converter) override {
    TsgDXFCustomVertex::Prepare(converter);
    ++prepared;
  }
  std::uint8_t CurveResolutionUse() const override { return use; }

  TFRect box = EmptyBox;
  int prepared = 0;
  std::uint8_t use = cruNone;
};

inline TFRect BoxAt(double x, double y, double z = 0.0) {
  return TFRect{{x, y, z}, {x + 1, y - 1, z}};
}

}  // namespace plotwright::testing
