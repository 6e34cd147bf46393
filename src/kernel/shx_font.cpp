#include "kernel/shx_font.h"

namespace plotwright {

TsgSHXFont::TsgSHXFont(std::string fileName) : fileName_(std::move(fileName)) { Reset(); }
TsgSHXFont::~TsgSHXFont() = default;

void TsgSHXFont::Reset() {
  data_.clear();
  kind_ = shxNotLoaded;
  records_.clear();
  for (auto& i : index_) i = kNoRecord;
  wideIndex_.clear();
}

bool TsgSHXFont::Load() { return false; }
bool TsgSHXFont::LoadFromMemory(std::span<const std::uint8_t>) { return false; }
bool TsgSHXFont::IsLeadByte(std::uint8_t) const { return false; }
const TsgSHXRecord* TsgSHXFont::FindRecord(std::uint32_t) const { return nullptr; }
std::uint16_t TsgSHXFont::FindShapeByName(std::string_view) const { return 0; }
const TsgSHXGlyph* TsgSHXFont::Glyph(std::uint32_t, bool) { return nullptr; }

}  // namespace plotwright
