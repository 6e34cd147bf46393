// Readers of ACAD_PROXY_ENTITY and MESH records: both carry proxy graphics in
// their 310 groups, which are drawn through the proxy-graphics interpreter.
#include <cstdint>
#include <vector>

#include "dxf/dxf_graphic.h"
#include "dxf/dxf_records.h"
#include "dxf/proxy_graphics.h"
#include "model/converter.h"
#include "model/proxy.h"

namespace plotwright {

namespace {

class TdxfProxy : public TdxfGraphic<TsgDXFProxy> {
 public:
  void ReadGroup(TdxfLoader& loader) override {
    TdxfReader& r = loader.R;
    switch (r.Code()) {
      case 92:
      case 160:
        // The size of the graphics precedes them (92, or 160 from release
        // 2010); a 92 after them is record data of its own (a mesh's
        // vertex count).
        if (!sawChunk_ && !graphicsEnded_) size_ = static_cast<std::int64_t>(r.IntValue());
        return;
      case 93:
        // The proxy's own object data follows, in 310 groups too.
        if (sawChunk_) graphicsEnded_ = true;
        return;
      case 310:
        if (graphicsEnded_) return;
        sawChunk_ = true;
        AppendProxyHexChunk(DxfTrim(r.StringValue()), bytes_);
        if (size_ >= 0 && bytes_.size() >= static_cast<std::uint64_t>(size_)) graphicsEnded_ = true;
        return;
      default:
        TdxfEntity::ReadGroup(loader);
        return;
    }
  }

  void Commit(TdxfLoader& loader) override {
    TdxfEntity::Commit(loader);
    if (size_ >= 0 && bytes_.size() > static_cast<std::uint64_t>(size_))
      bytes_.resize(static_cast<std::size_t>(size_));
    if (bytes_.empty()) return;
    TDXFProxyReader reader(bytes_);
    TProxyGraphicsContext context;
    context.Database = &loader.Conv;
    context.Version = loader.Conv.Header().ACADVer;
    TProxyGraphicsOutput output;
    InterpretProxyGraphics(reader, context, output);
    TProxyAttachRules rules;
    rules.TakeLineWeight = true;
    rules.StyleByFont = [&loader](std::string_view font) -> TsgDXFStyle* {
      auto it = loader.StyleFonts.find(DxfNameKey(font));
      return it == loader.StyleFonts.end() ? nullptr : it->second;
    };
    AttachProxyEntities(*Obj(), loader.Conv, output, rules);
    std::vector<std::uint8_t>().swap(bytes_);
  }

 private:
  std::vector<std::uint8_t> bytes_;
  std::int64_t size_ = -1;
  bool sawChunk_ = false;
  bool graphicsEnded_ = false;
};

}  // namespace

void AddDxfProxyReaders(std::vector<TdxfRecordEntry>& table) {
  table.push_back({"ACAD_PROXY_ENTITY", &MakeDxfReader<TdxfProxy>});
  table.push_back({"MESH", &MakeDxfReader<TdxfProxy>});
}

}  // namespace plotwright
