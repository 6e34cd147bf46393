// The built-in arrowhead blocks shared by dimensions and leaders: one block
// per arrow kind, named by the kind ("_CLOSEDFILLED", ...), drawn with the tip
// at the origin pointing along +x at unit size, colour and line weight by
// block.
#pragma once

#include <string_view>

namespace plotwright {

class TsgDXFConverter;
class TsgDXFBlock;

// The block of an arrow kind in the database's BLOCKS: found by name, or
// created there with the built-in geometry and loaded. nullptr without a
// database or for kinds outside 0..20 (19, a user block, is drawn as 0).
TsgDXFBlock* ArrowBlockOfKind(TsgDXFConverter* converter, int kind);

// Adds the built-in pieces of kind to an empty, not yet loaded block (each
// piece prepared; the caller loads the block).
void FillArrowBlock(TsgDXFConverter* converter, TsgDXFBlock& block, int kind);

// A new block named name in BLOCKS, not loaded; nullptr without a database.
TsgDXFBlock* AddNamedBlock(TsgDXFConverter* converter, std::string_view name);

}  // namespace plotwright
