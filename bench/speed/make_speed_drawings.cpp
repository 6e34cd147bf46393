// Writes the speed benchmarks' drawings into a folder, for timing the command
// line itself (bench/speed/measure.sh): lines_200k.dxf, mixed_100k.dxf and a
// folder small/ of 200 small drawings.
#include <cstdio>
#include <exception>
#include <filesystem>

#include "speed_drawings.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  namespace b = plotwright::bench;
  try {
    const std::filesystem::path folder(argv[1]);
    std::filesystem::create_directories(folder);
    b::WriteDrawing(folder / "lines_200k.dxf", b::LinesDrawing(200000));
    b::WriteDrawing(folder / "mixed_100k.dxf", b::MixedDrawing(b::MixedCounts{}));
    b::WriteSmallDrawings(folder / "small", 200);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
