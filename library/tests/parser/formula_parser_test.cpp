/*
 * Tests the formula parser through its public entry points. Rejected inputs are checked against
 * their exact message and byte position, and accepted inputs are checked against the formula_text
 * printing of the tree. Other tests pin down how numbers and intervals are converted, how
 * comparisons are desugared, and the nesting-depth limit. SyntaxWriter builds random trees and
 * writes them in the input syntax with random spellings and white space, and each text must parse
 * back to a tree that prints the same.
 */
#include "parser/formula_parser.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <type_traits>
#include <variant>

#include "core/number_text.hpp"
#include "test_support.hpp"

namespace wexla {
namespace {

using namespace std::string_literals;

// The printed tree, or the error's text.
std::string parsed(std::string_view text) {
    // Joins both outcomes into one string, so a single string comparison checks either the printed
    // tree or the error text.
    auto result = parse_formula_text(text);
    if (!result) return "error: " + parse_error_text(result.error());
    return formula_text(*result);
}

// position is a byte offset into input, not a character count.
struct ErrorCase {
    std::string input;
    std::size_t position;
    std::string message;
};

// googletest calls this to name a failing parameter, and it shows the input in quotes.
void PrintTo(const ErrorCase& c, std::ostream* os) { *os << '"' << c.input << '"'; }

class ParseErrors : public testing::TestWithParam<ErrorCase> {};

TEST_P(ParseErrors, ReportMessageAndBytePosition) {
    const ErrorCase& c = GetParam();
    auto result = parse_formula_text(c.input);
    // The streamed text is built only when the assertion fails, which is when the input was
    // wrongly accepted, so it prints the tree that was built.
    ASSERT_FALSE(result.has_value()) << formula_text(*result);
    EXPECT_EQ(result.error().message, c.message);
    EXPECT_EQ(result.error().position, c.position);
}

// Positions count bytes. For "G[5, 1](x > 1)" the interval error points at 7, just past ']'. For
// the é case it points at 7 because é takes two bytes: é at 0–1, ' ' 2, '>' 3, ' ' 4, '1' 5, ' '
// 6, 'z' 7.
INSTANTIATE_TEST_SUITE_P(WorkedExamples, ParseErrors,
                         testing::Values(ErrorCase{"", 0, R"(Unexpected token: "end of input")"},
                                         ErrorCase{"x", 0, R"(Unexpected token: "x")"},
                                         ErrorCase{"x >", 3, "Expected identifier"},
                                         ErrorCase{"x > $", 5, "Expected identifier"},
                                         ErrorCase{"x > -y", 4, "Expected identifier"},
                                         ErrorCase{"(x > 1", 6, "Expected ')', found None"},
                                         ErrorCase{"F(x > 1)", 1, "Expected '[', found Some('(')"},
                                         ErrorCase{"G[0, 5] x > 1", 8, "Expected '(', found Some('x')"},
                                         ErrorCase{"G[a, 5](x > 1)", 2, "Expected number"},
                                         ErrorCase{"G[5, 1](x > 1)", 7, "Invalid interval: start (5) > end (1)"},
                                         ErrorCase{"G[-1, 2](x > 1)", 8, "Time interval bounds must be non-negative"},
                                         ErrorCase{"x > 1 y", 6, "Unexpected trailing characters: 'y'"},
                                         ErrorCase{"x > 1 U [0, 1] y > 2", 6,
                                                   "Unexpected trailing characters: 'U [0, 1] y > 2'"},
                                         ErrorCase{"\u00e9 > 1 z", 7, "Unexpected trailing characters: 'z'"},
                                         ErrorCase{"x > 1 &&", 8, R"(Unexpected token: "end of input")"}));

// "true > 1" shows that a constant is already a whole formula, so the text from byte 5 onwards is
// trailing. "x > 1e5" shows that numbers take no exponent, and the number ends at 'e'. A name
// followed by anything other than a comparison is rejected at the name's start.
INSTANTIATE_TEST_SUITE_P(
    EdgeCases, ParseErrors,
    testing::Values(
        ErrorCase{"true > 1", 5, "Unexpected trailing characters: '> 1'"},
        ErrorCase{"F1[0, 1](x > 1)", 0, R"(Unexpected token: "F")"},
        ErrorCase{"F > 1", 2, "Expected '[', found Some('>')"},
        ErrorCase{"U[0, 1] x", 0, R"(Unexpected token: "U")"},
        ErrorCase{"x != 1", 0, R"(Unexpected token: "x")"},
        ErrorCase{"x = 1", 0, R"(Unexpected token: "x")"},
        ErrorCase{"1 < x", 0, R"(Unexpected token: "1")"},
        ErrorCase{"x > 1e5", 5, "Unexpected trailing characters: 'e5'"},
        ErrorCase{"x > 5.5.5", 7, "Unexpected trailing characters: '.5'"},
        ErrorCase{"x > +1", 4, "Expected identifier"},
        ErrorCase{"x > $ 1", 6, "Expected identifier"},
        ErrorCase{"x >= ", 5, "Expected identifier"},
        ErrorCase{"x > 1 orx > 2", 6, "Unexpected trailing characters: 'orx > 2'"},
        ErrorCase{"x > 1 until [0, 1] y > 2", 6, "Unexpected trailing characters: 'until [0, 1] y > 2'"},
        ErrorCase{"G[0.5, 0.25](x > 1)", 12, "Invalid interval: start (0.5) > end (0.25)"},
        ErrorCase{"G[1, -0.5](x > 1)", 10, "Time interval bounds must be non-negative"},
        ErrorCase{"G[0 1](x > 1)", 4, "Expected ',', found Some('1')"},
        ErrorCase{"G[0, 1(x > 1)", 6, "Expected ']', found Some('(')"},
        ErrorCase{"G[0, 1e3](x > 1)", 6, "Expected ']', found Some('e')"},
        ErrorCase{"G[0, -](x > 1)", 5, "Expected number"},
        ErrorCase{"G[0, .](x > 1)", 5, "Expected number"},
        ErrorCase{"G[0, 1](x > 1", 13, "Expected ')', found None"},
        ErrorCase{"G[0, 1]", 7, "Expected '(', found None"},
        ErrorCase{"x > 1 U[0, 1]", 13, R"(Unexpected token: "end of input")"},
        ErrorCase{"(x > 1))", 7, "Unexpected trailing characters: ')'"},
        ErrorCase{"x > 1 && (y > 2", 15, "Expected ')', found None"},
        ErrorCase{"x > 1 -> ", 9, R"(Unexpected token: "end of input")"},
        ErrorCase{"!", 1, R"(Unexpected token: "end of input")"},
        ErrorCase{"not", 3, R"(Unexpected token: "end of input")"},
        ErrorCase{"not(x > 1", 9, "Expected ')', found None"},
        // Quoting of the found character and of the token.
        ErrorCase{"G[0, 1]'", 7, R"(Expected '(', found Some('\''))"},
        ErrorCase{"G[0, 1]\"", 7, R"(Expected '(', found Some('"'))"},
        ErrorCase{"G[0, 1]\\", 7, R"(Expected '(', found Some('\\'))"},
        ErrorCase{"G[0, 1]\0"s, 7, R"(Expected '(', found Some('\0'))"},
        ErrorCase{"'", 0, R"(Unexpected token: "'")"},
        ErrorCase{"\"", 0, R"(Unexpected token: "\"")"},
        ErrorCase{"\\", 0, R"(Unexpected token: "\\")"},
        // Trailing text is quoted verbatim.
        ErrorCase{"x > 1 'a\\b\"", 6, "Unexpected trailing characters: ''a\\b\"'"}));

// Worked check for the first case: U+00A0 takes bytes 0–1, then "x > 1" takes bytes 2–6, the
// second U+00A0 takes 7–8, and 'z' is at byte 9.
INSTANTIATE_TEST_SUITE_P(
    Unicode, ParseErrors,
    testing::Values(
        // White space of any Unicode kind separates tokens; positions count bytes.
        ErrorCase{"\u00a0x > 1\u00a0z", 9, "Unexpected trailing characters: 'z'"},
        ErrorCase{"\u3000\u3000x > 1\u3000z", 14, "Unexpected trailing characters: 'z'"},
        ErrorCase{"\u03b1\u03b2 > 1 &&", 11, R"(Unexpected token: "end of input")"},
        ErrorCase{"x\u00b2 > 1 \u4e2d", 8, "Unexpected trailing characters: '\u4e2d'"},
        // A combining mark and a control character are quoted by code point.
        ErrorCase{"F[0, 1]\u0301", 7, R"(Expected '(', found Some('\u{301}'))"},
        ErrorCase{"\u0301x > 1", 0, R"(Unexpected token: "\u{301}")"},
        ErrorCase{"\x01", 0, R"(Unexpected token: "\u{1}")"},
        ErrorCase{"G[0, 1]\x1b(x > 1)", 7, R"(Expected '(', found Some('\u{1b}'))"},
        // Printable non-ASCII characters stand as they are.
        ErrorCase{"G[0, 1]\u00e9", 7, "Expected '(', found Some('\u00e9')"},
        ErrorCase{"\u2192", 0, "Unexpected token: \"\u2192\""},
        // Not White_Space: the zero width space is a format character.
        ErrorCase{"\u200bx > 1", 0, R"(Unexpected token: "\u{200b}")"}));

// printed is the expected formula_text output of the tree that parses from input.
struct AcceptCase {
    std::string input;
    std::string printed;
};

void PrintTo(const AcceptCase& c, std::ostream* os) { *os << '"' << c.input << '"'; }

class ParseAccepts : public testing::TestWithParam<AcceptCase> {};

TEST_P(ParseAccepts, BuildsTheTree) { EXPECT_EQ(parsed(GetParam().input), GetParam().printed); }

// The printed form shows how input is rewritten: >= becomes ¬(x < …). Numbers print in their
// shortest form, so "5." prints as 5 and "007" as 7, while "-0" keeps its sign.
INSTANTIATE_TEST_SUITE_P(
    Examples, ParseAccepts,
    testing::Values(
        AcceptCase{"x>0.5&&y<2||!z>1", "((x > 0.5) \u2227 (y < 2)) v (\u00ac(z > 1))"},
        AcceptCase{"x > 1 and y > 2 or z > 3 implies w > 4",
                   "(((x > 1) \u2227 (y > 2)) v (z > 3)) \u2192 (w > 4)"},
        AcceptCase{"G[0, 5](x >= 0.5 && y < $lim)", "G[0, 5]((\u00ac(x < 0.5)) \u2227 (y < $lim))"},
        AcceptCase{"eventually[0, 10](x > 1)", "F[0, 10](x > 1)"},
        AcceptCase{"F[0,10](x>1)", "F[0, 10](x > 1)"},
        AcceptCase{"globally[0.25, 1.5](x < 2)", "G[0.25, 1.5](x < 2)"},
        AcceptCase{"not x > 1", "\u00ac(x > 1)"},
        AcceptCase{"!(x > 1)", "\u00ac(x > 1)"},
        AcceptCase{"x > .5", "x > 0.5"},
        AcceptCase{"x > 5.", "x > 5"},
        AcceptCase{"x > -.5", "x > -0.5"},
        AcceptCase{"x > 007", "x > 7"},
        AcceptCase{"x > 0.1", "x > 0.1"},
        AcceptCase{"x > -0", "x > -0"},
        AcceptCase{"x>1&&y<2", "(x > 1) \u2227 (y < 2)"},
        AcceptCase{"x>1and y<2", "(x > 1) \u2227 (y < 2)"},
        AcceptCase{"x > 1 or(y > 2)", "(x > 1) v (y > 2)"},
        AcceptCase{"x>1->y>1", "(x > 1) \u2192 (y > 1)"},
        AcceptCase{"  x > 1  ", "x > 1"},
        AcceptCase{"((x > 1))", "x > 1"},
        AcceptCase{"true", "True"},
        AcceptCase{"(false)", "False"}));

// A bare name on the right of a comparison is a variable and prints with '$'. Keywords such as
// true or F become variable names in that place. Words like "notx", "and" and "until" are signal
// names when a comparison follows them.
INSTANTIATE_TEST_SUITE_P(
    Comparisons, ParseAccepts,
    testing::Values(AcceptCase{"x >= 1", "\u00ac(x < 1)"}, AcceptCase{"x <= 1", "\u00ac(x > 1)"},
                    AcceptCase{"x == 1", "(\u00ac(x < 1)) \u2227 (\u00ac(x > 1))"},
                    AcceptCase{"x == $v", "(\u00ac(x < $v)) \u2227 (\u00ac(x > $v))"},
                    AcceptCase{"x <= v", "\u00ac(x > $v)"},
                    AcceptCase{"x > lim", "x > $lim"}, AcceptCase{"x > $lim", "x > $lim"},
                    AcceptCase{"x > $ lim", "x > $lim"}, AcceptCase{"x > true", "x > $true"},
                    AcceptCase{"x < F", "x < $F"}, AcceptCase{"notx > 1", "notx > 1"},
                    AcceptCase{"and > 1", "and > 1"}, AcceptCase{"until > 1", "until > 1"},
                    AcceptCase{"_a1 > b_2", "_a1 > $b_2"}));

// These cases fix the precedence rules. || binds looser than &&, and both group to the left. ->
// groups to the right and is loosest. U groups to the left and binds tighter than &&. A prefix !
// takes only the primary that follows it.
INSTANTIATE_TEST_SUITE_P(
    Precedence, ParseAccepts,
    testing::Values(
        AcceptCase{"a > 1 || b > 1 && c > 1", "(a > 1) v ((b > 1) \u2227 (c > 1))"},
        AcceptCase{"a > 1 || b > 1 || c > 1", "((a > 1) v (b > 1)) v (c > 1)"},
        AcceptCase{"a > 1 && b > 1 && c > 1", "((a > 1) \u2227 (b > 1)) \u2227 (c > 1)"},
        AcceptCase{"a > 1 -> b > 1 -> c > 1", "(a > 1) \u2192 ((b > 1) \u2192 (c > 1))"},
        AcceptCase{"a > 1 -> b > 1 || c > 1", "(a > 1) \u2192 ((b > 1) v (c > 1))"},
        AcceptCase{"a > 1 U[0, 1] b > 1 U[0, 2] c > 1", "((a > 1) U[0, 1] (b > 1)) U[0, 2] (c > 1)"},
        AcceptCase{"a > 1 U[0, 1] b > 1 && c > 1", "((a > 1) U[0, 1] (b > 1)) \u2227 (c > 1)"},
        AcceptCase{"a > 1 until[0, 1] b > 1", "(a > 1) U[0, 1] (b > 1)"},
        AcceptCase{"x > 1U[0,1]y > 2", "(x > 1) U[0, 1] (y > 2)"},
        AcceptCase{"a > 1 U[0, 1] !b > 1", "(a > 1) U[0, 1] (\u00ac(b > 1))"},
        AcceptCase{"G[0,1](x>1)U[0,2](y>2)", "(G[0, 1](x > 1)) U[0, 2] (y > 2)"},
        AcceptCase{"!x > 1 && y > 1", "(\u00ac(x > 1)) \u2227 (y > 1)"},
        AcceptCase{"not (x > 1) || y > 1", "(\u00ac(x > 1)) v (y > 1)"},
        AcceptCase{"!!x > 1", "\u00ac(\u00ac(x > 1))"},
        AcceptCase{"not not x > 1", "\u00ac(\u00ac(x > 1))"},
        AcceptCase{"F[0, 1](x > 1 -> y > 1)", "F[0, 1]((x > 1) \u2192 (y > 1))"}));

// Bounds are rounded to whole nanoseconds, so 0.0000000004 becomes 0. The large bound converts and
// then prints as the shortest decimal of its double value.
INSTANTIATE_TEST_SUITE_P(
    Intervals, ParseAccepts,
    testing::Values(AcceptCase{"F [0, 1] (x > 1)", "F[0, 1](x > 1)"},
                    AcceptCase{"G[-0, 1](x > 1)", "G[0, 1](x > 1)"},
                    AcceptCase{"G[1, 1](x > 1)", "G[1, 1](x > 1)"},
                    AcceptCase{"G[0.1, 2](x > 1)", "G[0.1, 2](x > 1)"},
                    AcceptCase{"G[.5, 5.](x > 1)", "G[0.5, 5](x > 1)"},
                    AcceptCase{"G[0.000000001, 1](x > 1)", "G[0.000000001, 1](x > 1)"},
                    AcceptCase{"G[0.0000000004, 1](x > 1)", "G[0, 1](x > 1)"},  // below half a nanosecond
                    // The largest double below 2^64 seconds still converts.
                    AcceptCase{"G[0, 18446744073709549568](x > 1)", "G[0, 18446744073709550000](x > 1)"}));

// Names may hold digits of other scripts after their first character. Any Unicode white space,
// including line and paragraph separators, splits tokens.
INSTANTIATE_TEST_SUITE_P(
    Unicode, ParseAccepts,
    testing::Values(AcceptCase{"\u00e9 > 1", "\u00e9 > 1"},
                    AcceptCase{"\u4e2d\u6587 > $\u53d8\u91cf", "\u4e2d\u6587 > $\u53d8\u91cf"},
                    AcceptCase{"x\u00b2 > 1", "x\u00b2 > 1"},      // a No digit continues a name
                    AcceptCase{"x\u0663 > 1", "x\u0663 > 1"},      // an Nd digit too
                    AcceptCase{"\u2167 > 1", "\u2167 > 1"},        // an Nl letter-number starts one
                    AcceptCase{"x\u00a0>\u3000 1\u2028&&\u205fy < 2", "(x > 1) \u2227 (y < 2)"},
                    AcceptCase{"x\t>\n1\r\v\f", "x > 1"}));

// EXPECT_EQ treats 0.0 and -0.0 as equal, so signbit is checked on its own. Overflow gives
// infinity and underflow gives a signed zero, without an error. 9007199254740993 is 2^53 + 1,
// halfway between two doubles, and it rounds to the even one, 2^53.
TEST(ParseNumbers, ConvertCorrectlyRoundedWithoutRangeErrors) {
    const std::string nines(400, '9');
    const std::string tiny = "0." + std::string(400, '0') + "1";
    struct Case {
        std::string text;
        double expected;
    };
    const double inf = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        {nines, inf},
        {"-" + nines, -inf},
        {tiny, 0.0},
        {"-" + tiny, -0.0},
        {"0." + std::string(323, '0') + "3", 5e-324},  // rounds up to the smallest subnormal
        {"0.1", 0.1},
        {"9007199254740993", 9007199254740992.0},  // a tie, to even
        {shortest_decimal(std::numeric_limits<double>::max()), std::numeric_limits<double>::max()},
    };
    for (const Case& c : cases) {
        auto result = parse_formula_text("x > " + c.text);
        ASSERT_TRUE(result.has_value()) << c.text;
        // std::get throws if the right side did not parse as a numeric GreaterThan node.
        const double threshold = std::get<formula::GreaterThan>(result->node).threshold;
        EXPECT_EQ(threshold, c.expected) << c.text;
        EXPECT_EQ(std::signbit(threshold), std::signbit(c.expected)) << c.text;
    }
}

// Bounds of 2^64 seconds or more do not return a ParseError. The parse ends in an abort with this
// message, and the test compares that message with abort_text's result.
TEST(ParseIntervals, AbortForBoundsOf2To64SecondsOrMore) {
    const std::string message = "cannot convert float seconds to Duration: value is either too big or NaN";
    const std::string nines(400, '9');
    for (const std::string& text : {"G[0, 18446744073709551616](x > 1)"s, "G[0, " + nines + "](x > 1)",
                                    "F[" + nines + ", " + nines + "](x > 1)"}) {
        EXPECT_EQ(abort_text([&] { (void)parse_formula_text(text); }), message) << text;
    }
    // The interval checks come first.
    const std::string reversed = "G[" + nines + ", 1](x > 1)";
    // The interval order is checked before any conversion takes place. The infinite start makes
    // the interval reversed, and the error points just past ']': 2 bytes for "G[", 400 nines, and
    // 4 bytes for ", 1]", which gives 406.
    EXPECT_EQ(parsed(reversed), "error: Parse error at position " + std::to_string(nines.size() + 6) +
                                    ": Invalid interval: start (inf) > end (1)");
}

TEST(ParseErrorText, HasPositionThenMessage) {
    EXPECT_EQ(parse_error_text(ParseError{"Unexpected trailing characters: 'y'", 6}),
              "Parse error at position 6: Unexpected trailing characters: 'y'");
    EXPECT_EQ(parsed(""), "error: Parse error at position 0: Unexpected token: \"end of input\"");
}

// "==" becomes the And of Not(LessThanVar) and Not(GreaterThanVar). Both sides keep the same
// signal and variable names.
TEST(ParseComparisons, DesugarToStrictComparisonsOfTheSameNames) {
    auto result = parse_formula_text("speed == $limit");
    ASSERT_TRUE(result.has_value());
    auto& conjunction = std::get<formula::And>(result->node);
    auto& below = std::get<formula::LessThanVar>(std::get<formula::Not>(conjunction.left->node).child->node);
    auto& above = std::get<formula::GreaterThanVar>(std::get<formula::Not>(conjunction.right->node).child->node);
    EXPECT_EQ(below.signal, intern_name("speed"));
    EXPECT_EQ(below.variable, intern_name("limit"));
    EXPECT_EQ(above.signal, intern_name("speed"));
    EXPECT_EQ(above.variable, intern_name("limit"));
    // Names come from the interner: the same stored text as any other use.
    EXPECT_EQ(below.signal.data(), intern_name("speed").data());
}

// A bound of 0.25 becomes 250 ms and 2.5 becomes 2500 ms.
TEST(ParseIntervals, ConvertBoundsToTheNearestNanosecond) {
    auto result = parse_formula_text("a > 1 U[0.25, 2.5] b > 1");
    ASSERT_TRUE(result.has_value());
    const TimeInterval interval = std::get<formula::Until>(result->node).interval;
    EXPECT_EQ(interval.start, Duration::from_millis(250));
    EXPECT_EQ(interval.end, Duration::from_millis(2500));
}

// Nesting: every primary inside another costs one level; chains cost none.

std::string repeat(std::string_view piece, std::size_t times) {
    std::string out;
    // Reserving space up front avoids repeated regrowth when building 100,000-piece inputs.
    out.reserve(piece.size() * times);
    for (std::size_t i = 0; i < times; ++i) out += piece;
    return out;
}

const std::string kDepthMessage = "Formula nesting exceeds the maximum depth of 1000";

// The expected position is where the first level over the limit starts. That is the number of
// levels allowed times the byte length of one nesting piece: 1 for "(", 4 for "not ", 8 for "F[0,
// 1](", 10 for "x > 1 && (" and 15 for "x > 1 U[0, 1] (". The last case has exactly
// kMaxNestingDepth pieces of "( ", and it still fails because the comparison inside is one more
// level.
TEST(ParseNesting, RefusesTooDeepTextAtTheLevelThatExceedsTheLimit) {
    const std::size_t n = 100'000;
    struct Case {
        std::string text;
        std::size_t position;
    };
    const Case cases[] = {
        {repeat("(", n) + "x > 1" + repeat(")", n), kMaxNestingDepth},
        {repeat("!", n) + "x > 1", kMaxNestingDepth},
        {repeat("not ", n) + "x > 1", 4 * kMaxNestingDepth},
        {repeat("not(", n) + "x > 1" + repeat(")", n), 4 * kMaxNestingDepth},
        {repeat("F[0, 1](", n) + "x > 1" + repeat(")", n), 8 * kMaxNestingDepth},
        {repeat("x > 1 && (", n) + "x > 1" + repeat(")", n), 10 * kMaxNestingDepth},
        {repeat("x > 1 U[0, 1] (", n) + "x > 1" + repeat(")", n), 15 * kMaxNestingDepth},
        {repeat("( ", kMaxNestingDepth) + "x > 1" + repeat(")", kMaxNestingDepth), 2 * kMaxNestingDepth},
    };
    for (const Case& c : cases) {
        auto result = parse_formula_text(c.text);
        ASSERT_FALSE(result.has_value()) << c.text.substr(0, 40);
        EXPECT_EQ(result.error(), (ParseError{kDepthMessage, c.position})) << c.text.substr(0, 40);
    }
}

// Parentheses add no node, so the tree prints as just "x > 1". Each '!' adds a Not, so that tree
// reaches formula_depth kMaxNestingDepth.
TEST(ParseNesting, AcceptsTheDeepestAllowedText) {
    const std::size_t parentheses = kMaxNestingDepth - 1;  // the comparison inside is the last level
    auto result = parse_formula_text(repeat("(", parentheses) + "x > 1" + repeat(")", parentheses));
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(formula_text(*result), "x > 1");

    result = parse_formula_text(repeat("!", parentheses) + "x > 1");
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(formula_depth(*result), kMaxNestingDepth);
}

// Chains of a binary operator do not count against the nesting limit. For && the tree is
// left-nested, so its printed text starts with n − 1 '(' characters, while -> nests to the right.
// Cloning the 100,000-deep tree checks that copying works at that depth.
TEST(ParseNesting, ReadsLongChainsWithoutLimit) {
    const std::size_t n = 100'000;
    struct Case {
        std::string separator;
        std::string first_operand_prefix;  // how the printed text starts
        std::size_t depth;
    };
    const Case cases[] = {
        {" && ", repeat("(", n - 1) + "x > 1) \u2227 (x > 1)", n},  // left-nested
        {" or ", repeat("(", n - 1) + "x > 1) v (x > 1)", n},
        {" U[0, 1] ", repeat("(", n - 1) + "x > 1) U[0, 1] (x > 1)", n},
        {" -> ", "(x > 1) \u2192 ((x > 1) \u2192 (", n},  // right-nested
    };
    for (const Case& c : cases) {
        std::string text = "x > 1";
        for (std::size_t i = 1; i < n; ++i) text += c.separator + "x > 1";
        auto result = parse_formula_text(text);
        ASSERT_TRUE(result.has_value()) << c.separator;
        EXPECT_EQ(formula_depth(*result), c.depth) << c.separator;
        const std::string printed = formula_text(*result);
        EXPECT_TRUE(printed.starts_with(c.first_operand_prefix)) << c.separator;
        const FormulaDefinition copy = clone_formula(*result);
        EXPECT_EQ(formula_text(copy), printed) << c.separator;
    }
}

// Cross-check: random trees written out in the input syntax (with a random
// choice among spellings and random white space of every kind) read back to
// the same tree.
class SyntaxWriter {
public:
    explicit SyntaxWriter(unsigned seed) : rng_(seed) {}

    FormulaBox random_tree(int depth) {
        // Inner levels are mostly operators, so trees grow to their depth.
        const int kind = depth <= 0 || pick(4) == 0 ? pick(6) : 6 + pick(7);
        switch (kind) {
            case 0: return make_formula(formula::GreaterThan{random_name(), random_threshold()});
            case 1: return make_formula(formula::LessThan{random_name(), random_threshold()});
            case 2: return make_formula(formula::GreaterThanVar{random_name(), random_name()});
            case 3: return make_formula(formula::LessThanVar{random_name(), random_name()});
            case 4: return make_formula(formula::True{});
            case 5: return make_formula(formula::False{});
            case 6: return make_formula(formula::And{random_tree(depth - 1), random_tree(depth - 1)});
            case 7: return make_formula(formula::Or{random_tree(depth - 1), random_tree(depth - 1)});
            case 8: return make_formula(formula::Not{random_tree(depth - 1)});
            case 9: return make_formula(formula::Implies{random_tree(depth - 1), random_tree(depth - 1)});
            case 10: return make_formula(formula::Eventually{random_tree(depth - 1), random_interval()});
            case 11: return make_formula(formula::Always{random_tree(depth - 1), random_interval()});
            default:
                return make_formula(formula::Until{random_tree(depth - 1), random_tree(depth - 1), random_interval()});
        }
    }

    // Comparisons and constants are primaries and need no parentheses
    // anywhere; neither do Not, F and G, which are primaries themselves.
    // Binary nodes are parenthesised when they are operands.
    void write(const FormulaDefinition& f, std::string& out) {
        // Comparisons with a number write the threshold as its shortest decimal so that it reads
        // back exactly. A variable operand may get a '$' prefix followed by a blank.
        std::visit(
            [&](const auto& n) {
                using N = std::decay_t<decltype(n)>;
                if constexpr (std::is_same_v<N, formula::GreaterThan> || std::is_same_v<N, formula::LessThan>) {
                    const char* op = std::is_same_v<N, formula::GreaterThan> ? ">" : "<";
                    out.append(n.signal.view()).append(blank()).append(op).append(blank());
                    append_shortest_decimal(out, n.threshold);
                } else if constexpr (std::is_same_v<N, formula::GreaterThanVar> ||
                                     std::is_same_v<N, formula::LessThanVar>) {
                    const char* op = std::is_same_v<N, formula::GreaterThanVar> ? ">" : "<";
                    out.append(n.signal.view()).append(blank()).append(op).append(blank());
                    if (pick(2) == 0) out.append("$").append(blank());
                    out.append(n.variable.view());
                } else if constexpr (std::is_same_v<N, formula::True>) {
                    out += "true";
                } else if constexpr (std::is_same_v<N, formula::False>) {
                    out += "false";
                } else if constexpr (std::is_same_v<N, formula::Not>) {
                    if (pick(2) == 0) {
                        out.append("!").append(blank());
                    } else {
                        // After "not", a separator is needed, because "notx" would read as a
                        // single name. A '!' needs no separator.
                        out.append("not").append(separator());
                    }
                    write_operand(*n.child, out);
                } else if constexpr (std::is_same_v<N, formula::Eventually> || std::is_same_v<N, formula::Always>) {
                    const bool eventually = std::is_same_v<N, formula::Eventually>;
                    out += pick(2) == 0 ? (eventually ? "F" : "G") : (eventually ? "eventually" : "globally");
                    out += blank();
                    // The child is written with write rather than write_operand, because the
                    // parentheses that follow already delimit it.
                    write_interval(n.interval, out);
                    out.append(blank()).append("(").append(blank());
                    write(*n.child, out);
                    out.append(blank()).append(")");
                } else if constexpr (std::is_same_v<N, formula::Until>) {
                    write_operand(*n.left, out);
                    // A separator keeps "U" apart from a name that ends the left operand, since
                    // "yU" would be one name. The interval may follow "U" with no blank at all.
                    out += separator();
                    out += pick(2) == 0 ? "U" : "until";
                    write_interval(n.interval, out);
                    out += separator();
                    write_operand(*n.right, out);
                } else {
                    constexpr bool is_and = std::is_same_v<N, formula::And>;
                    constexpr bool is_or = std::is_same_v<N, formula::Or>;
                    const char* symbol = is_and ? "&&" : is_or ? "||" : "->";
                    const char* word = is_and ? "and" : is_or ? "or" : "implies";
                    write_operand(*n.left, out);
                    out += separator();
                    // A separator goes on both sides, so that words like "and" never join a
                    // neighbouring name.
                    out += pick(2) == 0 ? symbol : word;
                    out += separator();
                    write_operand(*n.right, out);
                }
            },
            f.node);
    }

private:
    // Draws uniformly from 0 to n − 1.
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }

    void write_operand(const FormulaDefinition& f, std::string& out) {
        const std::size_t kind = f.node.index();
        // Indices 6, 7, 9 and 12 are treated as binary, the same numbers random_tree uses for And,
        // Or, Implies and Until. Only these get parentheses as operands.
        const bool binary = kind == 6 || kind == 7 || kind == 9 || kind == 12;
        if (!binary) {
            write(f, out);
            return;
        }
        out.append("(").append(blank());
        write(f, out);
        out.append(blank()).append(")");
    }

    void write_interval(const TimeInterval& interval, std::string& out) {
        out.append("[").append(blank());
        append_duration_seconds(out, interval.start);
        out.append(blank()).append(",").append(blank());
        append_duration_seconds(out, interval.end);
        out.append(blank()).append("]");
    }

    // Optional white space, of any kind.
    std::string blank() {
        // Three of the eleven entries are empty, so most blanks add nothing.
        static const char* const kinds[] = {"", "", "", " ", "  ", "\t", "\n", "\u00a0", "\u3000", "\u2028", "\u1680"};
        return kinds[pick(std::size(kinds))];
    }
    // White space that keeps a word apart from the next one.
    std::string separator() {
        std::string s = blank();
        // Uses a single space whenever blank() drew nothing.
        return s.empty() ? " " : s;
    }

    InternedName random_name() {
        // Some names start like keywords (orx, notx, F1, U, until), which checks that they are
        // read as names wherever a name is expected.
        static const char* const names[] = {"x", "y2", "_s", "speed", "\u00e9t\u00e9", "\u4e2d", "orx", "andy",
                                            "notx", "F1", "G_", "U", "until", "implies_", "x\u00b2"};
        return intern_name(names[pick(std::size(names))]);
    }

    double random_threshold() {
        switch (pick(4)) {
            // Thresholds come from four sources: integers, multiples of 1/8, wide reals, and
            // values scaled by 2 to a power from −100 to 99.
            case 0: return pick(200) - 100;
            case 1: return (pick(2000) - 1000) / 8.0;
            case 2: return std::uniform_real_distribution<double>(-1e6, 1e6)(rng_);
            default: return std::ldexp(std::uniform_real_distribution<double>(-1, 1)(rng_), pick(200) - 100);
        }
    }

    TimeInterval random_interval() {
        // Multiples of 1/8 s read back exactly; intervals are never reversed.
        auto a = static_cast<std::uint64_t>(pick(80)) * 125;
        auto b = static_cast<std::uint64_t>(pick(80)) * 125;
        if (a > b) std::swap(a, b);
        return {Duration::from_millis(a), Duration::from_millis(b)};
    }

    std::mt19937 rng_;
};

TEST(ParseRoundTrip, WrittenTreesReadBackToTheSameTree) {
    SyntaxWriter writer(20240611);
    for (int i = 0; i < 2000; ++i) {
        // Depths cycle from 1 to 5. Both trees are compared through their formula_text printing.
        const FormulaBox tree = writer.random_tree(1 + i % 5);
        std::string text;
        writer.write(*tree, text);
        EXPECT_EQ(parsed(text), formula_text(*tree)) << text;
    }
}

}  // namespace
}  // namespace wexla
