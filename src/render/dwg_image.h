// The drawing image of DWG files: releases 13 and later through the shared
// bit-coded reader, older ones through the legacy reader. An empty file
// loads as an empty drawing.
#pragma once

#include <atomic>
#include <memory>

#include "render/cad_image.h"

namespace plotwright {

class TsgDWGImage : public TsgCADImage {
 public:
  TsgDWGImage();
  explicit TsgDWGImage(TsgConverterRef converter) : TsgCADImage(std::move(converter)) {}

  void LoadFromStream(std::span<const std::uint8_t> data) override;
  // The header's isolines count was not zero.
  bool IsolinesFlag() const { return isolines_; }
  // Asks a running load (on another thread) to stop: the drawing keeps the
  // objects read so far.
  void RequestStop() { stop_.store(true, std::memory_order_relaxed); }

 protected:
  std::unique_ptr<TsgCADImage> CreateSameClass() const override;

 private:
  bool isolines_ = false;
  std::atomic<bool> stop_{false};
};

}  // namespace plotwright
