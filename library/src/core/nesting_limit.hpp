#pragma once

#include <cstddef>

#include "core/deep_call.hpp"

namespace wexla {

// How deeply a formula may nest where it is walked by recursion: the parser
// refuses text whose primaries ("!", "not", F, G, parentheses, comparisons)
// nest deeper, and the monitor build refuses a formula tree with more levels
// (a leaf being one), since the operator tree, the naive formula and their
// walks recurse once per level.
inline constexpr std::size_t kMaxNestingDepth = 1000;

// The stack, in bytes, that one formula level may take at most in each kind
// of work that recurses over a formula. A recursive walk over a formula of n
// levels runs as a deep_call of n times its figure, so it either finds that
// much stack on the calling thread or moves to an owned stack of that size.
// The figures are measured: nesting_depth_test runs every kind in many shapes
// of formula and fails unless each stays a fifth below its figure. They come
// in two sets: optimised builds (-O2 and -O3, whose inlining differs), and
// the unoptimised or AddressSanitizer builds, whose frames keep what
// optimisation would fold away and gain redzones.
struct LevelStack {
    std::size_t parse;           // the parser, per nested primary
    std::size_t build;           // the operator tree or naive formula and its routing walk
    std::size_t delayed_update;  // an operator tree's update, per evaluation mode
    std::size_t eager_update;
    std::size_t rosi_update;
    std::size_t naive_update;    // the naive evaluator's update
    std::size_t walk;            // reset, text, signal names, temporal depth, memory estimate, destruction
};

#if defined(__OPTIMIZE__)
inline constexpr bool kOptimized = true;
#else
inline constexpr bool kOptimized = false;
#endif

inline constexpr LevelStack kLevelStack = kOptimized && !kAddressSanitized
                                              ? LevelStack{.parse = 896,
                                                           .build = 320,
                                                           .delayed_update = 896,
                                                           .eager_update = 1024,
                                                           .rosi_update = 1152,
                                                           .naive_update = 640,
                                                           .walk = 320}
                                              : LevelStack{.parse = 3328,
                                                           .build = 1280,
                                                           .delayed_update = 1920,
                                                           .eager_update = 1920,
                                                           .rosi_update = 2304,
                                                           .naive_update = 2048,
                                                           .walk = 1280};

}  // namespace wexla
