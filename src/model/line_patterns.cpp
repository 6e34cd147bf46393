#include "model/line_patterns.h"

#include <atomic>
#include <cmath>

#include "kernel/geometry.h"

namespace plotwright {

namespace {

std::atomic<TsgLines::ElementGeometryBuilder> gElementBuilder{nullptr};

}  // namespace

void TsgLines::SetElementGeometryBuilder(ElementGeometryBuilder builder) {
  gElementBuilder.store(builder);
}

TsgLines::TsgLines(const TsgLines& other) { *this = other; }

TsgLines& TsgLines::operator=(const TsgLines& other) {
  if (this == &other) return *this;
  elements_ = other.elements_;
  polylineMode_ = other.polylineMode_;
  fitMode_ = other.fitMode_;
  patternLength_ = other.patternLength_;
  scale_ = other.scale_;
  extent_ = other.extent_;
  entries_ = other.entries_;
  return *this;
}

TsgLTypeElement* TsgLines::Element(int index) {
  if (index < 0 || index >= ElementCount()) return nullptr;
  return &elements_[static_cast<std::size_t>(index)];
}

const TsgLTypeElement* TsgLines::Element(int index) const {
  if (index < 0 || index >= ElementCount()) return nullptr;
  return &elements_[static_cast<std::size_t>(index)];
}

void TsgLines::Clear() {
  elements_.clear();
  entries_.clear();
  patternLength_ = 0.0;
  extent_ = 0.0;
}

void TsgLines::SetDashes(const std::vector<double>& dashes) {
  elements_.clear();
  elements_.reserve(dashes.size());
  for (double d : dashes) {
    TsgLTypeElement e;
    e.Dash = d;
    elements_.push_back(std::move(e));
  }
}

void TsgLines::SetScale(double s) {
  s = std::fabs(s);
  scale_ = (s < 1e-6 || std::isnan(s)) ? 1.0 : s;
}

void TsgLines::Prepare(TsgDXFConverter* converter) {
  patternLength_ = 0.0;
  extent_ = 0.0;
  entries_.clear();
  const ElementGeometryBuilder builder = gElementBuilder.load();
  for (const TsgLTypeElement& e : elements_) {
    const double dash = std::isfinite(e.Dash) ? e.Dash : 0.0;
    patternLength_ += std::fabs(dash);
    extent_ += std::fabs(dash);
    const bool isText = (e.Flags & kLTypeText) != 0;
    const bool isShape = (e.Flags & kLTypeShape) != 0 && e.Style && e.Style->Get();
    if (!isText && !isShape) {
      entries_.push_back(TsgLinesEntry{kLinesEntryDash, {}, dash});
      continue;
    }
    if (dash != 0.0) entries_.push_back(TsgLinesEntry{kLinesEntryDash, {}, dash});
    if (!builder) continue;
    TsgLinesEntry geometry;
    TFRect box = EmptyBox;
    if (!builder(converter, e, geometry, box) || IsBadBox(box)) continue;
    extent_ += (box.Right() - box.Left()) + (box.Top() - box.Bottom());
    if (geometry.Geometry.empty()) continue;
    if (e.Flags & kLTypeAbsoluteRotation) geometry.Kind |= kLinesEntryAbsolute;
    geometry.Length = e.Rotation;
    entries_.push_back(std::move(geometry));
  }
  if (patternLength_ == 0.0) entries_.clear();
}

void TsgLines::MakeContinuous() { entries_.clear(); }

bool TsgLines::IsContinuous(double count, double length) const {
  return length == 0.0 || count == 0.0 || patternLength_ == 0.0 || count > kMaxRepetitions ||
         entries_.empty();
}

bool TsgLines::IsDotPattern() const {
  if (entries_.size() < 2) return false;
  const TsgLinesEntry& a = entries_[0];
  const TsgLinesEntry& b = entries_[1];
  return (a.Kind & 3) == kLinesEntryDash && a.Length == 0.0 && (b.Kind & 3) == kLinesEntryDash &&
         b.Length < 0.0;
}

}  // namespace plotwright
