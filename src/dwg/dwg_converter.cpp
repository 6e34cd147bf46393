/*
 * Loads a complete DWG file into the drawing database. The release tag picks the path: releases
 * before R13 go to the legacy reader, while later ones go through the object reader, from release
 * 2004 on over a flat image rebuilt in memory. Warnings gather in the load context and counts in
 * the object reader, and both end up in the result. The default records are made before the load
 * is closed, since resolving references, loading and sorting come after it and work on the
 * finished tables.
 */
#include "dwg/dwg_converter.h"

#include <cstdio>
#include <fstream>
#include <memory>

#include "dwg/dwg_containers.h"
#include "dwg/dwg_errors.h"
#include "dwg/dwg_reader.h"
#include "dwg/dwg_version.h"
#include "dwg/legacy_reader.h"
#include "model/groups.h"

namespace plotwright {

namespace {

// Moves the named records (in this order) to the front of a table.
void MoveToFront(TsgDXFEntity* table, std::initializer_list<std::string_view> names) {
  // Builds a permutation of the positions and applies it in one step. With the records A, BYLAYER,
  // B, BYBLOCK and the names BYBLOCK, BYLAYER, CONTINUOUS, the order becomes 3, 1, 0, 2: named
  // records first, the rest in their old sequence. A null table fails the cast and is left alone.
  auto* group = dynamic_cast<TsgDXFGroup*>(table);
  if (group == nullptr) return;
  std::vector<int> order;
  std::vector<bool> used(static_cast<std::size_t>(group->Count()), false);
  for (std::string_view name : names) {
    const int i = group->IndexOf(group->FindByName(name));
    // The used marks keep a position from entering twice when two names find the same record.
    if (i >= 0 && !used[static_cast<std::size_t>(i)]) {
      order.push_back(i);
      used[static_cast<std::size_t>(i)] = true;
    }
  }
  for (int i = 0; i < group->Count(); ++i)
    if (!used[static_cast<std::size_t>(i)]) order.push_back(i);
  group->Reorder(order);
  if (auto* t = dynamic_cast<TsgDXFTable*>(group)) t->RebuildIndex();
}

void OrderDefaultRecords(TsgDXFConverter& conv) {
  MoveToFront(conv.SectionByKind(skLTypes), {"BYBLOCK", "BYLAYER", "CONTINUOUS"});
  MoveToFront(conv.SectionByKind(skLayers), {"0"});
}

}  // namespace

static_assert(sizeof(TsgDWGConverter) == sizeof(TsgDXFConverter),
              "the database is freed through its base class");

FileVersion TsgDWGConverter::CheckVersion(std::string_view tag) { return DwgVersionFromTag(tag); }

std::string DwgLeftOutWarning(int count, std::uint64_t firstHandle) {
  // A 64-bit handle needs at most 16 hexadecimal digits and a terminator; handle 499 prints as
  // 1F3.
  char hex[20];
  std::snprintf(hex, sizeof(hex), "%llX", static_cast<unsigned long long>(firstHandle));
  if (count == 1)
    return std::string("1 object could not be read and was left out; its handle is $") + hex;
  return std::to_string(count) +
         " objects could not be read and were left out; the first has handle $" + hex;
}

TdwgLoadResult LoadDwgFromMemory(TsgDXFConverter& conv, std::span<const std::uint8_t> file,
                                 TdwgProgress progress, const std::atomic<bool>* stop) {
  TdwgLoadResult result;
  if (file.empty()) return result;
  const std::string_view tag(reinterpret_cast<const char*>(file.data()),
                             std::min<std::size_t>(file.size(), 6));
  // Settled before the database is cleared, so a tag refused here leaves the old drawing in place.
  const FileVersion version = DwgVersionFromTag(tag);
  result.Version = version;

  conv.Clear();
  conv.Header() = DefaultHeadVarStruct();
  conv.Header().ACADVer = version;
  conv.BeginLoad(nullptr);
  conv.EnsureSectionLinks();
  // The database keeps the file for the lifetime of the drawing.
  conv.Source.assign(file.begin(), file.end());
  // Views the database's own copy, so Source must not be resized while the load runs.
  const std::span<const std::uint8_t> source(conv.Source.data(), conv.Source.size());

  TdwgLoadContext ctx{conv, source, version, std::move(progress), stop, {}};
  // Tells the catch block whether EndLoad has already completed.
  bool ended = false;
  try {
    if (version < acR13) {
      ReadLegacyDwg(ctx);
    } else {
      // Declared outside the branch because image points into its data, which must outlive the
      // reader.
      TdwgRebuiltImage rebuilt;
      std::span<const std::uint8_t> image = source;
      int locators = -1;
      if (version >= acR2004) {
        // The flag tested next is at 0x18, which is offset 24, so 25 bytes are the minimum.
        if (source.size() < 25) throw EReadError("DWG file header is corrupted");
        if (source[0x18] != 0) throw EdwgError("Encrypted by password");
        rebuilt =
            version == acR2007 ? RebuildR2007Image(source) : RebuildPagedImage(source, version);
        image = std::span<const std::uint8_t>(rebuilt.Data.data(), rebuilt.Data.size());
        locators = rebuilt.LocatorCount;
      }
      TdwgReader reader(ctx, image, locators);
      reader.SetFileHeader(source);
      reader.Read();
      result.ObjectCount = reader.ObjectCount();
      result.FailedCount = reader.FailedCount();
      result.FirstFailedHandle = reader.FirstFailedHandle();
      result.IsolinesFlag = reader.Isolines() != 0;
      if (result.FailedCount > 0)
        ctx.Warnings.push_back(DwgLeftOutWarning(result.FailedCount, result.FirstFailedHandle));
    }
    // The records every drawing has, created in their final order.
    conv.TextStyleByName("STANDARD");
    conv.TableItemByName("BYBLOCK", skLTypes);
    conv.TableItemByName("BYLAYER", skLTypes);
    conv.TableItemByName("CONTINUOUS", skLTypes);
    conv.LayerByName("0");
    OrderDefaultRecords(conv);
    conv.EndLoad(nullptr);
    ended = true;
    conv.ResolveReferences();
    // Resolving orders LTYPE and LAYER by handle; the defaults go first again.
    OrderDefaultRecords(conv);
    conv.LoadAll();
    conv.SortDrawOrder();
  } catch (...) {
    if (!ended) {
      // A second failure during this cleanup is dropped, so the caller receives the first one.
      try {
        conv.EndLoad(nullptr);
        conv.SortDrawOrder();
      } catch (...) {
      }
    }
    throw;
  }
  // The legacy path sets no object count, so it reports 0 of 0 here.
  ctx.ReportProgress(2, result.ObjectCount, result.ObjectCount);
  result.Warnings = std::move(ctx.Warnings);
  return result;
}

TdwgLoadResult LoadDwgFromFile(TsgDXFConverter& conv, const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw EdwgError("Cannot open file \"" + path + "\"");
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  in.seekg(0, std::ios::beg);
  std::vector<std::uint8_t> bytes;
  if (size > 0) {
    bytes.resize(static_cast<std::size_t>(size));
    in.read(reinterpret_cast<char*>(bytes.data()), size);
    if (in.gcount() != size) throw EdwgError("Cannot read file \"" + path + "\"");
  }
  const std::string::size_type slash = path.find_last_of('/');
  conv.FileName = slash == std::string::npos ? path : path.substr(slash + 1);
  return LoadDwgFromMemory(conv, bytes);
}

}  // namespace plotwright
