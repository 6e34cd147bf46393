// The drawings the speed benchmarks convert, written as text DXF by this
// project: a drawing of 200,000 lines, a mixed drawing (lines, arcs, circles,
// texts, polylines), and a folder of small drawings for batch runs. Contents
// are fixed by a seed, so every run measures the same bytes.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

namespace plotwright::bench {

struct MixedCounts {
  std::size_t Lines = 100000;
  std::size_t Arcs = 20000;
  std::size_t Circles = 20000;
  std::size_t Texts = 10000;
  std::size_t Polylines = 1000;
  std::size_t VerticesPerPolyline = 500;
};

// The DXF text of a drawing of `lines` lines on ten layers.
std::string LinesDrawing(std::size_t lines, unsigned seed = 1);

// The DXF text of a mixed drawing.
std::string MixedDrawing(const MixedCounts& counts, unsigned seed = 2);

// Writes text to path (replacing it); throws std::runtime_error on failure.
void WriteDrawing(const std::filesystem::path& path, const std::string& text);

// Writes `count` small mixed drawings named small_000.dxf ... into folder
// (created if missing).
void WriteSmallDrawings(const std::filesystem::path& folder, std::size_t count);

}  // namespace plotwright::bench
