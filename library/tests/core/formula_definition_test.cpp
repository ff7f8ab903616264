/*
 * Tests formula printing, signal collection, deep copying and very deep trees. Each variant is
 * printed through formula_text and matched against its expected template. Binary connectives
 * parenthesize their operands, and temporal operators show their interval in seconds.
 * formula_signal_identifiers adds names to a set the caller owns. A 200'001-level tree is then
 * copied, printed, walked and destroyed.
 */
#include "core/formula_definition.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/formula_builders.hpp"
#include "test_support.hpp"

namespace wexla {
namespace {

using namespace formula;

// Boxes a negation, in the same way gt and lt box comparisons.
FormulaBox not_(FormulaBox f) { return make_formula(Not{std::move(f)}); }

struct PrintCase {
    const char* name;
    FormulaDefinition formula;
    const char* text;
};

// Numbers print in their shortest decimal form, so NaN, inf and -0 appear as written. A reversed
// interval is printed as given, without being checked. Empty names print as nothing, while the $
// of a variable still appears.
TEST(FormulaDisplay, PrintsEveryVariantByItsTemplate) {
    const double inf = std::numeric_limits<double>::infinity();
    PrintCase cases[] = {
        {"gt", GreaterThan{intern_name("x"), 2.0}, "x > 2"},
        {"lt", LessThan{intern_name("x"), 0.5}, "x < 0.5"},
        {"nan", GreaterThan{intern_name("x"), std::nan("")}, "x > NaN"},
        {"inf", GreaterThan{intern_name("x"), inf}, "x > inf"},
        {"negative zero", GreaterThan{intern_name("x"), -0.0}, "x > -0"},
        {"gt var", GreaterThanVar{intern_name("x"), intern_name("lim")}, "x > $lim"},
        {"lt var", LessThanVar{intern_name("y"), intern_name("lim")}, "y < $lim"},
        {"empty names", LessThanVar{InternedName(), InternedName()}, " < $"},
        {"true", True{}, "True"},
        {"false", False{}, "False"},
        {"and", And{gt("a", 1), lt("b", 2)}, "(a > 1) \u2227 (b < 2)"},
        {"or", Or{gt("a", 1), make_formula(True{})}, "(a > 1) v (True)"},
        {"not", Not{gt("a", 1)}, "\u00ac(a > 1)"},
        {"implies", Implies{gt("a", 1), lt("b", 2)}, "(a > 1) \u2192 (b < 2)"},
        {"eventually", Eventually{gt("x", 0.5), secs(0, 5)}, "F[0, 5](x > 0.5)"},
        {"always reversed", Always{gt("x", 0.5), secs(5, 1)}, "G[5, 1](x > 0.5)"},
        {"until", Until{gt("a", 1), lt("b", 2), secs(0.1, 2)}, "(a > 1) U[0.1, 2] (b < 2)"},
        {"bounds", Eventually{make_formula(False{}), {Duration{0, 250'000'000}, Duration{0, 1}}},
         "F[0.25, 0.000000001](False)"},
        {"nested",
         Always{make_formula(And{not_(lt("x", 0.5)), make_formula(LessThanVar{intern_name("y"), intern_name("lim")})}),
                secs(0, 5)},
         "G[0, 5]((\u00ac(x < 0.5)) \u2227 (y < $lim))"},
        {"nested until",
         Until{make_formula(Until{gt("a", 1), gt("b", 1), secs(0, 1)}), not_(gt("c", 1)), secs(0, 2)},
         "((a > 1) U[0, 1] (b > 1)) U[0, 2] (\u00ac(c > 1))"},
    };
    // The case name is streamed so a failure says which variant printed wrongly.
    for (const auto& c : cases) EXPECT_EQ(formula_text(c.formula), c.text) << c.name;
}

TEST(FormulaSignals, CollectsComparisonSignalsOnly) {
    NameSet names;
    // Only the left side of a comparison with a variable counts as a signal; y is not collected.
    formula_signal_identifiers(FormulaDefinition(GreaterThanVar{intern_name("x"), intern_name("y")}), names);
    EXPECT_EQ(sorted_names(names), std::vector<std::string>{"x"});

    names.clear();
    // A signal named twice is collected once.
    formula_signal_identifiers(FormulaDefinition(And{gt("x", 1), not_(lt("x", 3))}), names);
    EXPECT_EQ(sorted_names(names), std::vector<std::string>{"x"});

    // Names are added to what the set already holds, so kept survives.
    names = {intern_name("kept")};
    formula_signal_identifiers(FormulaDefinition(True{}), names);
    EXPECT_EQ(sorted_names(names), std::vector<std::string>{"kept"});

    names.clear();
    // Both operands of Until are walked, here with a default interval.
    formula_signal_identifiers(FormulaDefinition(Until{gt("a", 1), make_formula(Or{lt("b", 1), gt("c", 1)}), {}}),
                               names);
    EXPECT_EQ(sorted_names(names), (std::vector<std::string>{"a", "b", "c"}));
}

TEST(FormulaCopy, CopyIsIndependentOfItsSource) {
    auto source = std::make_unique<FormulaDefinition>(
        Until{make_formula(Implies{gt("a", 1), make_formula(False{})}), lt("b", 2), secs(1, 3)});
    const std::string text = formula_text(*source);
    // clone_formula copies the whole tree, so the copy still prints the same text after the source
    // is destroyed.
    FormulaDefinition copy = clone_formula(*source);
    EXPECT_EQ(formula_text(copy), text);
    source.reset();
    EXPECT_EQ(formula_text(copy), text);
    FormulaDefinition assigned = False{};
    // Copy assignment also replaces a value of a different variant.
    assigned = copy;
    EXPECT_EQ(formula_text(assigned), text);
}

TEST(FormulaDepth, VeryDeepTreesCopyPrintAndDestroyWithoutRecursion) {
    constexpr int kDepth = 200'000;
    FormulaDefinition deep = GreaterThan{intern_name("x"), 1.0};
    for (int i = 0; i < kDepth; ++i) {
        if (i % 2 == 0) {
            // The current tree is moved into a new box before being replaced by the node that owns
            // it.
            deep = Not{std::make_unique<FormulaDefinition>(std::move(deep))};
        } else {
            deep = And{std::make_unique<FormulaDefinition>(std::move(deep)), make_formula(True{})};
        }
    }
    // The depth counts the leaf as well, so it is kDepth + 1.
    EXPECT_EQ(formula_depth(deep), static_cast<std::size_t>(kDepth + 1));
    FormulaDefinition copy = clone_formula(deep);
    std::string text = formula_text(copy);
    EXPECT_EQ(text.size(), formula_text(deep).size());
    EXPECT_NE(text.find("x > 1"), std::string::npos);
    NameSet names;
    formula_signal_identifiers(copy, names);
    // The True leaves add no names, so x is the only signal.
    EXPECT_EQ(names.size(), 1u);
}

}  // namespace
}  // namespace wexla
