// Entry of the legacy reader: the version tag decides the byte layout.
#include "dwg/legacy_reader.h"

#include <string>
#include <string_view>

#include "dwg/dwg_errors.h"
#include "dwg/legacy/tdwg11_reader.h"
#include "dwg/legacy/tdwg12_reader.h"
#include "model/converter.h"

namespace plotwright {

namespace {

std::string Tag(std::span<const std::uint8_t> file) {
  std::string tag;
  for (std::size_t i = 0; i < file.size() && i < 6 && file[i] != 0; ++i)
    tag.push_back(static_cast<char>(file[i]));
  return tag;
}

}  // namespace

void ReadLegacyDwg(TdwgLoadContext& ctx) {
  const std::string tag = Tag(ctx.File);
  const std::string_view t(tag);
  const auto refuse = [&]() { throw EdwgError("Unsupported old DWG version ID: \"" + tag + "\""); };
  // The tag fixes the field widths whatever release the caller detected.
  ctx.Version = t == "AC1009" ? acR12 : (t == "AC1006" ? acR10 : acR09);
  std::unique_ptr<Tdwg11Reader> reader;
  if (t == "AC1.2" || t == "AC1.40" || t == "AC1.50" || t == "AC2.0") {
    // The first releases keep one list of entity records without lengths.
    reader = std::make_unique<Tdwg11Reader>(ctx, TdwgLegacyLayout::Inline);
  } else if (t == "AC2.10" || t == "AC2.21" || t == "AC2.22" || t == "AC1001" || t == "AC1002" ||
             t == "AC1003" || t == "AC1004" || t == "AC1006") {
    reader = std::make_unique<Tdwg11Reader>(ctx, TdwgLegacyLayout::Records);
  } else if (t == "AC1009") {
    reader = std::make_unique<Tdwg12Reader>(ctx);
  } else {
    refuse();
  }
  ctx.Database.Header().ACADVer = ctx.Version;
  reader->ReadHeader();
  reader->ReadContents();
}

}  // namespace plotwright
