#pragma once

#include <cstddef>

namespace wexla {

// How deeply a formula may nest where it is walked by recursion: the parser
// refuses text whose primaries ("!", "not", F, G, parentheses, comparisons)
// nest deeper, and the monitor build refuses a formula tree with more levels
// (a leaf being one), since the operator tree, the naive formula and their
// walks recurse once per level. At this depth the deepest of those walks
// stays well inside a default thread stack.
inline constexpr std::size_t kMaxNestingDepth = 1000;

}  // namespace wexla
