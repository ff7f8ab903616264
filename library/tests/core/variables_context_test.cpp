/*
 * Exercises VariablesContext, a handle to a shared map from interned names to doubles, made by
 * new_variables_context. Copies and moves of a handle share one block, holder_count counts the
 * handles on it, and the block lives until the last handle goes. set replaces a value under the
 * same key, while get and remove answer nullopt for a name that is absent.
 */
#include "core/variables_context.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

namespace wexla {
namespace {

// names() gives no fixed order, so the texts are copied and sorted before comparing.
std::vector<std::string> sorted_texts(const std::vector<InternedName>& names) {
    std::vector<std::string> out;
    for (InternedName n : names) out.emplace_back(n.view());
    std::sort(out.begin(), out.end());
    return out;
}

TEST(VariablesContext, SetReplacesAndKeepsTheStoredName) {
    VariablesContext ctx = new_variables_context();
    EXPECT_TRUE(ctx.is_empty());
    ctx.set("a", 1.0);
    // A literal and a std::string of the same text reach the same key, so there is still one
    // entry.
    ctx.set(std::string("a"), 2.0);
    ASSERT_EQ(ctx.names().size(), 1u);
    EXPECT_EQ(ctx.get("a"), 2.0);
    // The key is this thread's interned copy, made once.
    EXPECT_EQ(ctx.names()[0].data(), intern_name("a").data());
    EXPECT_FALSE(ctx.is_empty());
}

TEST(VariablesContext, LookupsOfAbsentNamesAnswerNone) {
    VariablesContext ctx = new_variables_context();
    ctx.set("present", 0.5);
    EXPECT_EQ(ctx.get("absent"), std::nullopt);
    EXPECT_FALSE(ctx.contains("absent"));
    EXPECT_EQ(ctx.remove("absent"), std::nullopt);
    EXPECT_EQ(sorted_texts(ctx.names()), std::vector<std::string>{"present"});
}

TEST(VariablesContext, RemoveReturnsTheValueOnce) {
    VariablesContext ctx = new_variables_context();
    ctx.set("x", -3.5);
    EXPECT_EQ(ctx.remove("x"), -3.5);
    EXPECT_FALSE(ctx.contains("x"));
    EXPECT_EQ(ctx.remove("x"), std::nullopt);
    EXPECT_TRUE(ctx.is_empty());
}

TEST(VariablesContext, ClearEmptiesEvenAnEmptyContext) {
    VariablesContext ctx = new_variables_context();
    ctx.clear();
    ctx.set("a", 1.0);
    ctx.set("b", 2.0);
    ctx.clear();
    EXPECT_TRUE(ctx.is_empty());
    EXPECT_TRUE(ctx.names().empty());
    EXPECT_TRUE(ctx.items().empty());
}

TEST(VariablesContext, StoresValuesUnchanged) {
    VariablesContext ctx = new_variables_context();
    // NaN, both infinities, negative zero and a tiny value must each come back with the same class
    // and sign.
    const double values[] = {std::nan(""), INFINITY, -INFINITY, -0.0, 1e-300};
    for (double v : values) {
        ctx.set("v", v);
        std::optional<double> got = ctx.get("v");
        ASSERT_TRUE(got.has_value());
        // NaN never compares equal to itself, so it is checked by class rather than with
        // EXPECT_EQ.
        EXPECT_EQ(std::isnan(*got), std::isnan(v));
        if (!std::isnan(v)) {
            EXPECT_EQ(*got, v);
        }
        // EXPECT_EQ treats -0.0 and +0.0 as equal, so the sign bit is compared separately.
        EXPECT_EQ(std::signbit(*got), std::signbit(v));
    }
}

TEST(VariablesContext, ItemsAndNamesListEveryEntryOnce) {
    VariablesContext ctx = new_variables_context();
    ctx.set("threshold", 0.5);
    ctx.set("limit", 3.0);
    ctx.set("", 7.0);  // any text is a name
    auto items = ctx.items();
    // Sorting the pairs orders them by name, so the empty name comes first.
    std::sort(items.begin(), items.end());
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].first.view(), "");
    EXPECT_EQ(items[1].first.view(), "limit");
    EXPECT_EQ(items[1].second, 3.0);
    EXPECT_EQ(items[2].first.view(), "threshold");
    EXPECT_EQ(items[2].second, 0.5);
    EXPECT_EQ(sorted_texts(ctx.names()), (std::vector<std::string>{"", "limit", "threshold"}));
}

TEST(VariablesContext, HandlesShareOneContext) {
    VariablesContext first = new_variables_context();
    // Copying a handle adds a holder to the same block instead of copying the entries.
    VariablesContext second = first;
    EXPECT_TRUE(second.shares_with(first));
    EXPECT_EQ(first.holder_count(), 2u);
    first.set("a", 1.0);
    EXPECT_EQ(second.get("a"), 1.0);
    second.set("a", 2.0);  // a change between two reads is seen by the second
    EXPECT_EQ(first.get("a"), 2.0);
    EXPECT_FALSE(new_variables_context().shares_with(first));
}

TEST(VariablesContext, LivesAsLongAsItsLastHolder) {
    std::optional<VariablesContext> creator(new_variables_context());
    creator->set("a", 4.0);
    VariablesContext monitor = *creator;
    creator.reset();  // the context outlives the handle that made it
    EXPECT_EQ(monitor.holder_count(), 1u);
    EXPECT_EQ(monitor.get("a"), 4.0);
}

TEST(VariablesContext, AssignmentMovesTheHandleBetweenContexts) {
    VariablesContext a = new_variables_context();
    VariablesContext b = new_variables_context();
    VariablesContext keep_b = b;
    // b leaves its old block, which keeps only keep_b, and joins a's block, which now has two
    // holders.
    b = a;
    EXPECT_TRUE(b.shares_with(a));
    EXPECT_EQ(a.holder_count(), 2u);
    EXPECT_EQ(keep_b.holder_count(), 1u);
    b = b;  // self-assignment keeps the block
    EXPECT_EQ(a.holder_count(), 2u);
    VariablesContext moved = std::move(a);  // a move is a copy: no empty handle
    EXPECT_EQ(moved.holder_count(), 3u);
}

}  // namespace
}  // namespace wexla
