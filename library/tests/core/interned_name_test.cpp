/*
 * Tests intern_name. Equal text interned on one thread shares one stored copy. Empty text equals a
 * default name. Names order bytewise, with a prefix first. Names interned on different threads
 * still compare, hash and order by content. NameMap and NameSet are also checked to answer lookups
 * by plain string_view.
 */
#include "core/interned_name.hpp"

#include <gtest/gtest.h>

#include <map>
#include <thread>

namespace wexla {
namespace {

TEST(InternedName, RepeatedTextSharesOneStoredCopy) {
    InternedName a = intern_name("x");
    InternedName b = intern_name(std::string("x"));
    // Matching data pointers show that both calls returned the same stored copy.
    EXPECT_EQ(a.data(), b.data());
    EXPECT_EQ(a, b);
    EXPECT_NE(intern_name("x"), intern_name("xy"));
}

TEST(InternedName, EmptyAndUnusualTextsAreNames) {
    EXPECT_EQ(intern_name(""), InternedName());
    EXPECT_TRUE(intern_name("").empty());
    EXPECT_EQ(intern_name(" ").view(), " ");
    EXPECT_EQ(intern_name("$").view(), "$");
    // An embedded NUL is kept, so the text is not cut short at the zero byte.
    EXPECT_EQ(intern_name(std::string_view("a\0b", 3)).size(), 3u);
}

TEST(InternedName, OrdersByBytesWithPrefixFirst) {
    // The first byte of \xc3\xa9 sorts after b, so it comes last; a sorts before ab.
    std::map<InternedName, int> sorted{{intern_name("ab"), 1}, {intern_name("a"), 2}, {intern_name("b"), 3},
                                       {intern_name("\xc3\xa9"), 4}};
    std::string order;
    for (auto& [name, _] : sorted) order += std::string(name.view()) + ",";
    EXPECT_EQ(order, "a,ab,b,\xc3\xa9,");
}

TEST(InternedName, NamesFromAnotherThreadCompareHashAndOrderByContent) {
    InternedName here = intern_name("signal");
    InternedName there;
    std::thread([&] { there = intern_name("signal"); }).join();
    EXPECT_NE(here.data(), there.data());  // each thread stores its own copy
    EXPECT_EQ(here, there);
    EXPECT_EQ(there.view(), "signal");  // the copy outlives its thread's table
    // Set membership is found by content, so the hashes of the two copies match.
    NameSet set{here};
    EXPECT_TRUE(set.contains(there));
    std::map<InternedName, int> sorted{{here, 1}};
    EXPECT_EQ(sorted.count(there), 1u);
}

TEST(InternedName, TablesAnswerLookupsByPlainText) {
    NameMap<int> map{{intern_name("key"), 1}};
    std::string text = "key";
    // The lookup takes a string_view directly, without interning the key first.
    auto found = map.find(std::string_view(text));
    ASSERT_NE(found, map.end());
    EXPECT_EQ(found->second, 1);
    EXPECT_FALSE(map.contains(std::string_view("ke")));
    NameSet set{intern_name("key")};
    EXPECT_TRUE(set.contains(std::string_view(text)));
}

}  // namespace
}  // namespace wexla
