// Traversal of a block's entities for drawing: the renderer fills a
// TsgCADIterate (matrix, entry and exit procedures) and walks a layout's block
// with IterateBlock; inserts, array and clipped inserts, external references
// and viewports descend with their own matrices.
//
// Cycles (a block that inserts itself, a viewport that would show its own
// layout, xrefs that refer to each other) end the descent: every block being
// drawn is marked in progress on the current thread, and the nesting depth is
// limited, so the traversal never overflows the stack.
#pragma once

#include "model/entity.h"

namespace plotwright {

class TsgDXFBlock;

// Deepest nesting of inserts, xrefs and viewports a traversal follows.
inline constexpr int kMaxIterateDepth = 128;

// One level of descent into a block (or any other container). Entered() is
// false when the container is already being drawn on this thread or the
// depth limit is reached; the caller then draws nothing of it.
class TsgIterateLevel {
 public:
  explicit TsgIterateLevel(const void* container);
  ~TsgIterateLevel();
  TsgIterateLevel(const TsgIterateLevel&) = delete;
  TsgIterateLevel& operator=(const TsgIterateLevel&) = delete;
  bool Entered() const { return entered_; }
  // Current nesting depth of the calling thread.
  static int Depth();
  // True when the container is being drawn on the calling thread.
  static bool InProgress(const void* container);

 private:
  bool entered_ = false;
};

// Saves the traversal fields of params that a descent changes (matrix,
// secondary matrix, current insert, by-block colour and pattern) and the
// database's current matrix, and restores them on destruction.
class TsgIterateStateScope {
 public:
  TsgIterateStateScope(TsgDXFConverter* converter, TsgCADIterate& params);
  ~TsgIterateStateScope();
  TsgIterateStateScope(const TsgIterateStateScope&) = delete;
  TsgIterateStateScope& operator=(const TsgIterateStateScope&) = delete;
  const TFMatrix& OuterMatrix() const { return matrix_; }
  // Puts the saved values back without leaving the scope.
  void Restore();

 private:
  TsgDXFConverter* converter_;
  TsgCADIterate& params_;
  TFMatrix matrix_;
  TFMatrix secondary_;
  const TsgDXFInsert* insert_;
  TsgColorValue byBlockColor_;
  const TsgLines* byBlockPattern_;
  TFMatrix converterMatrix_;
};

// Draws every entity of a block (or layout block) with params: the entry
// procedure is called for each entity, inserts and viewports descend when it
// answers true. The block is marked in progress while it is walked.
void IterateBlock(TsgDXFConverter* converter, TsgDXFBlock* block, TsgCADIterate& params);

}  // namespace plotwright
