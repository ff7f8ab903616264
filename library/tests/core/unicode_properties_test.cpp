#include "core/unicode_properties.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <span>
#include <vector>

#include "core/unicode_tables.hpp"

namespace wexla {
namespace {

struct Table {
    const char* name;
    std::span<const CodePointRange> ranges;
    bool (*predicate)(char32_t);
};

std::vector<Table> tables() {
    return {
        {"white space", white_space_ranges(), is_white_space},
        {"alphabetic", alphabetic_ranges(), is_alphabetic},
        {"numeric", numeric_ranges(), is_numeric},
        {"grapheme extend", grapheme_extend_ranges(), is_grapheme_extend},
        {"code point escape", code_point_escape_ranges(), needs_code_point_escape},
    };
}

bool linear_member(std::span<const CodePointRange> ranges, char32_t c) {
    return std::any_of(ranges.begin(), ranges.end(),
                       [c](const CodePointRange& r) { return r.first <= c && c <= r.last; });
}

TEST(UnicodeTables, AreSortedDisjointAndMerged) {
    for (const Table& t : tables()) {
        ASSERT_FALSE(t.ranges.empty()) << t.name;
        for (std::size_t i = 0; i < t.ranges.size(); ++i) {
            EXPECT_LE(t.ranges[i].first, t.ranges[i].last) << t.name << " range " << i;
            EXPECT_LE(t.ranges[i].last, 0x10FFFFu) << t.name;
            if (i > 0) {
                EXPECT_GT(t.ranges[i].first, t.ranges[i - 1].last + 1) << t.name << " range " << i;
            }
        }
    }
}

// The predicates answer ASCII without the tables and search them otherwise:
// both routes must agree with a plain scan of the table, over all of ASCII and
// at both edges of every range.
TEST(UnicodeProperties, AgreeWithTheirTables) {
    for (const Table& t : tables()) {
        std::vector<char32_t> probes;
        for (char32_t c = 0; c < 0x80; ++c) probes.push_back(c);
        for (const CodePointRange& r : t.ranges) {
            probes.insert(probes.end(), {r.first, r.last, r.last + 1});
            if (r.first > 0) probes.push_back(r.first - 1);
        }
        for (char32_t c : probes) {
            EXPECT_EQ(t.predicate(c), linear_member(t.ranges, c)) << t.name << " U+" << std::hex << unsigned(c);
        }
    }
}

TEST(UnicodeProperties, WhiteSpaceIsExactlyTheUnicodeSet) {
    std::vector<char32_t> expected = {0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x20, 0x85, 0xA0, 0x1680, 0x2028, 0x2029,
                                      0x202F, 0x205F, 0x3000};
    for (char32_t c = 0x2000; c <= 0x200A; ++c) expected.push_back(c);
    std::sort(expected.begin(), expected.end());
    std::vector<char32_t> found;
    for (const CodePointRange& r : white_space_ranges()) {
        for (char32_t c = r.first; c <= r.last; ++c) found.push_back(c);
    }
    EXPECT_EQ(found, expected);
}

struct ClassCase {
    char32_t c;
    bool white_space, alphabetic, numeric, grapheme_extend, escaped;
};

TEST(UnicodeProperties, ClassifiesCharacters) {
    const ClassCase cases[] = {
        {U'a', false, true, false, false, false},
        {U'Z', false, true, false, false, false},
        {U'_', false, false, false, false, false},
        {U'7', false, false, true, false, false},
        {U' ', true, false, false, false, false},
        {U'\t', true, false, false, false, true},       // a control, and white space
        {0x00, false, false, false, false, true},
        {0x7F, false, false, false, false, true},
        {0x85, true, false, false, false, true},        // NEXT LINE: a C1 control
        {0xA0, true, false, false, false, false},       // no-break space prints as itself
        {0x3000, true, false, false, false, false},     // ideographic space
        {0x00E9, false, true, false, false, false},     // é
        {0x4E2D, false, true, false, false, false},     // 中
        {0x0345, false, true, false, true, true},       // combining ypogegrammeni: a letter and an extender
        {0x0301, false, false, false, true, true},      // combining acute accent
        {0x200C, false, false, false, true, true},      // zero width non-joiner
        {0x200B, false, false, false, false, true},     // zero width space (Cf)
        {0xFEFF, false, false, false, false, true},     // byte order mark (Cf)
        {0x0663, false, false, true, false, false},     // Arabic-Indic three (Nd)
        {0x2167, false, true, true, false, false},      // Roman numeral eight (Nl, also Alphabetic)
        {0x00B2, false, false, true, false, false},     // superscript two (No)
        {0xE000, false, false, false, false, true},     // private use (Co)
        {0x0378, false, false, false, false, true},     // unassigned (Cn)
        {0xFFFF, false, false, false, false, true},     // noncharacter (Cn)
        {0x10FFFF, false, false, false, false, true},
        {0x1F600, false, false, false, false, false},   // an emoji prints as itself
    };
    for (const ClassCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "U+" << std::hex << unsigned(c.c));
        EXPECT_EQ(is_white_space(c.c), c.white_space);
        EXPECT_EQ(is_alphabetic(c.c), c.alphabetic);
        EXPECT_EQ(is_numeric(c.c), c.numeric);
        EXPECT_EQ(is_grapheme_extend(c.c), c.grapheme_extend);
        EXPECT_EQ(needs_code_point_escape(c.c), c.escaped);
    }
}

}  // namespace
}  // namespace wexla
