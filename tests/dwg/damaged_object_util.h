// Damages chosen objects of a real release 13-2000 drawing in memory: the
// object map (read by the reader itself) gives each object's record, whose
// size field is rewritten to claim far more bytes than the file holds, so
// that exactly those objects cannot be decoded.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <vector>

#include "dwg/dwg_converter.h"
#include "dwg/dwg_reader.h"
#include "dwg/dwg_version.h"
#include "model/blocks.h"
#include "model/layouts.h"

namespace plotwright::testing_dwg {

inline std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Handles of the model-space entities of a drawing, in drawing order.
inline std::vector<std::uint64_t> ModelSpaceHandles(const std::vector<std::uint8_t>& file) {
  TsgDWGConverter conv;
  LoadDwgFromMemory(conv, file);
  std::vector<std::uint64_t> handles;
  if (conv.LayoutCount() == 0 || conv.LayoutAt(0)->PaperSpaceBlock() == nullptr) return handles;
  const TsgDXFBlock* model = conv.LayoutAt(0)->PaperSpaceBlock();
  for (int i = 0; i < model->Count(); ++i) handles.push_back(model->Item(i)->Handle());
  return handles;
}

// Object-map offsets of the given handles (0 for a handle not in the map).
inline std::vector<std::uint32_t> ObjectOffsets(const std::vector<std::uint8_t>& file,
                                                const std::vector<std::uint64_t>& handles) {
  TsgDWGConverter conv;
  const std::span<const std::uint8_t> bytes(file.data(), file.size());
  TdwgLoadContext ctx{
      conv, bytes,   DwgVersionFromTag({reinterpret_cast<const char*>(file.data()), 6}),
      {},   nullptr, {}};
  conv.BeginLoad(nullptr);
  conv.EnsureSectionLinks();
  std::vector<std::uint32_t> offsets;
  {
    TdwgReader reader(ctx, bytes, -1);
    reader.SetFileHeader(bytes);
    reader.Read();
    for (std::uint64_t handle : handles) {
      const int index = reader.IndexOfHandle(handle);
      offsets.push_back(index < 0 ? 0 : reader.OffsetAt(index));
    }
  }
  conv.EndLoad(nullptr);
  return offsets;
}

// A copy of the file whose objects of the given handles claim a size of
// about a gigabyte (modular short 0x7FFF, 0x7FFF).
inline std::vector<std::uint8_t> WithDamagedObjects(const std::vector<std::uint8_t>& file,
                                                    const std::vector<std::uint64_t>& handles) {
  std::vector<std::uint8_t> damaged = file;
  for (std::uint32_t offset : ObjectOffsets(file, handles)) {
    if (offset == 0 || offset + 4 > damaged.size()) return {};
    damaged[offset] = 0xFF;
    damaged[offset + 1] = 0xFF;
    damaged[offset + 2] = 0xFF;
    damaged[offset + 3] = 0x7F;
  }
  return damaged;
}

}  // namespace plotwright::testing_dwg
