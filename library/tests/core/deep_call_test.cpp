#include "core/deep_call.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstring>
#include <string>

#include "core/fatal_error.hpp"
#include "core/interned_name.hpp"
#include "core/stack_use.hpp"
#include "test_support.hpp"

namespace wexla {
namespace {

constexpr std::size_t kKiB = 1024;

// Takes about `bytes` of stack, a frame of 4 KiB per call, and returns a sum
// the compiler cannot fold away.
[[gnu::noinline]] std::size_t recurse(std::size_t bytes) {
    std::array<volatile unsigned char, 4 * kKiB> frame;
    for (std::size_t i = 0; i < frame.size(); i += 512) frame[i] = 1;
    if (bytes <= frame.size()) return frame[512];
    const std::size_t below = recurse(bytes - frame.size());
    return below + frame[512];  // read after the call: the frame stays live across it
}

TEST(DeepCall, RunsDirectlyWhenTheThreadHasTheStack) {
    OwnedStack stack;
    const std::size_t outside = remaining_stack();
    ASSERT_GT(outside, kStackMargin + 64 * kKiB);  // the test's own thread
    const std::size_t inside = deep_call(16 * kKiB, [] { return remaining_stack(); }, &stack);
    EXPECT_LE(inside, outside);
    EXPECT_GT(inside, outside - 4 * kKiB);  // at most a few frames further down the same stack
    EXPECT_EQ(stack.size(), 0u);            // nothing mapped
}

TEST(DeepCall, MovesToAnOwnedStackAndReusesIt) {
    OwnedStack stack;
    const std::size_t bytes = remaining_stack() + 8 * 1024 * kKiB;  // more than the thread has
    const std::size_t first = deep_call(bytes, [&] { return remaining_stack() + recurse(bytes / 2); }, &stack);
    EXPECT_GE(first, bytes);
    ASSERT_GE(stack.size(), bytes + kStackMargin);
    const std::size_t mapped = stack.size();
    const std::size_t second = deep_call(bytes, [] { return remaining_stack(); }, &stack);
    EXPECT_GE(second, bytes);
    EXPECT_EQ(stack.size(), mapped);
    // Back on the thread's stack afterwards.
    EXPECT_LT(remaining_stack(), bytes);
}

// Exceptions are carried across and rethrown on the caller's stack, and the
// same thread runs the call, so thread-local state is the one the caller has.
TEST(DeepCall, CarriesExceptionsAndKeepsTheThreadsState) {
    OwnedStack stack;
    const std::size_t bytes = remaining_stack() + 1024 * kKiB;
    const InternedName here = intern_name("deep call name");
    const InternedName there = deep_call(bytes, [] { return intern_name("deep call name"); }, &stack);
    EXPECT_EQ(here.data(), there.data());  // the same interner
    EXPECT_EQ(abort_text([&] { deep_call(bytes, [] { fatal("from the owned stack"); }, &stack); }),
              "from the owned stack");
    EXPECT_EQ(deep_call(bytes, [] { return std::string("usable again"); }, &stack), "usable again");
}

// A deep call made from inside another one that runs on the same owned stack
// gets a stack of its own.
TEST(DeepCall, NestsOnAnotherStack) {
    OwnedStack stack;
    const std::size_t bytes = remaining_stack() + 1024 * kKiB;
    const std::size_t inner = deep_call(bytes, [&] {
        return deep_call(2 * bytes + 8 * 1024 * kKiB, [] { return remaining_stack(); }, &stack);
    }, &stack);
    EXPECT_GE(inner, 2 * bytes + 8 * 1024 * kKiB);
    EXPECT_LT(stack.size(), inner);
}

TEST(DeepCall, MeasuresTheStackAJobUses) {
    const std::size_t used = measure_stack_use(1024 * kKiB, [] { return recurse(256 * kKiB); });
    EXPECT_GE(used, 256 * kKiB);
    EXPECT_LT(used, 256 * kKiB + 32 * kKiB);
}

// A thread with a small stack: 1 MiB of recursion there, through a deep call.
TEST(DeepCall, GivesASmallThreadTheStackItLacks) {
    std::size_t result = 0;
    run_on_thread_with_stack(256 * kKiB, [&] { result = deep_call(1024 * kKiB, [] { return recurse(1024 * kKiB); }); });
    EXPECT_EQ(result, 1024 / 4);  // one per frame
}

}  // namespace
}  // namespace wexla
