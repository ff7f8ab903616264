/*
 * Tests how a FormulaDefinition converts to a NaiveFormula and the free functions over it: display
 * text, variant indices, the abort on variable predicates, temporal depth, heap size and signal
 * names. Random formulas check that text and names agree with the source tree, and that a clone
 * outlives its source. A chain 300,000 levels deep checks that destruction and move assignment do
 * not exhaust the stack.
 */
#include "monitor/naive_formula.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/formula_builders.hpp"
#include "monitor/random_formula.hpp"
#include "test_support.hpp"

namespace wexla {
namespace {

using namespace formula;

// Collects naive_formula_display's output into a fresh string.
std::string naive_text(const NaiveFormula& f) {
    std::string out;
    naive_formula_display(f, out);
    return out;
}

struct TextCase {
    const char* name;
    FormulaDefinition formula;
    const char* text;
};

TEST(NaiveFormula, ConvertsAndPrintsEveryVariant) {
    TextCase cases[] = {
        {"gt", GreaterThan{intern_name("x"), 2.0}, "x > 2"},
        {"lt", LessThan{intern_name("x"), -0.5}, "x < -0.5"},
        {"true", True{}, "True"},
        {"false", False{}, "False"},
        {"and", And{gt("a", 1), lt("b", 2)}, "(a > 1) \u2227 (b < 2)"},
        {"or", Or{gt("a", 1), make_formula(False{})}, "(a > 1) v (False)"},
        {"not", Not{gt("a", 1)}, "\u00ac(a > 1)"},
        // An implication stays one: it is never printed as a disjunction.
        {"implies", Implies{gt("a", 1), lt("b", 2)}, "(a > 1) \u2192 (b < 2)"},
        {"eventually", Eventually{gt("x", 0.5), secs(0.25, 1.5)}, "F[0.25, 1.5](x > 0.5)"},
        {"always reversed", Always{gt("x", 0.5), secs(5, 1)}, "G[5, 1](x > 0.5)"},
        {"until", Until{gt("a", 1), lt("b", 2), secs(0.1, 2)}, "(a > 1) U[0.1, 2] (b < 2)"},
        {"nested",
         Always{make_formula(Implies{gt("x", 0), make_formula(Until{lt("y", 1), gt("z", 3), secs(0, 4)})}), secs(1, 2)},
         "G[1, 2]((x > 0) \u2192 ((y < 1) U[0, 4] (z > 3)))"},
    };
    for (auto& c : cases) {
        // Each case's formula is moved out of the array, so the cases are used only once.
        EXPECT_EQ(naive_text(to_naive_formula(std::move(c.formula))), c.text) << c.name;
    }
}

TEST(NaiveFormula, KeepsTheShapeItWasConvertedFrom) {
    // The variant order is fixed: Implies keeps its own index.
    NaiveFormula f = to_naive_formula(Implies{gt("a", 1), make_formula(Not{lt("b", 2)})});
    ASSERT_TRUE(std::holds_alternative<naive::Implies>(f.node));
    // The Implies alternative is index 6 in the variant.
    EXPECT_EQ(f.node.index(), 6u);
    const auto& implies = std::get<naive::Implies>(f.node);
    EXPECT_EQ(std::get<naive::GreaterThan>(implies.left->node).signal.view(), "a");
    // The Not's child came from lt("b", 2), and it is index 10 in the variant.
    EXPECT_EQ(std::get<naive::Not>(implies.right->node).child->node.index(), 10u);
}

TEST(NaiveFormula, VariableComparisonAnywhereAborts) {
    const std::string expected =
        "Variable predicates are not supported in the naive algorithm. Use Algorithm::Incremental instead.";
    FormulaDefinition cases[] = {
        GreaterThanVar{intern_name("x"), intern_name("lim")},
        Eventually{make_formula(Or{gt("x", 1),
                                   make_formula(Not{make_formula(LessThanVar{intern_name("y"), intern_name("lim")})})}),
                   secs(0, 1)},
    };
    for (auto& c : cases) {
        // The abort happens both at the root and when the variable predicate sits three levels
        // down, under F, Or and Not.
        EXPECT_EQ(abort_text([&] { (void)to_naive_formula(std::move(c)); }), expected);
    }
}

struct DepthCase {
    const char* name;
    FormulaDefinition formula;
    Duration depth;
};

TEST(NaiveFormula, TemporalDepth) {
    DepthCase cases[] = {
        {"leaf", GreaterThan{intern_name("x"), 0}, {}},
        {"no temporal", And{gt("x", 0), make_formula(Not{lt("y", 0)})}, {}},
        {"nested windows", Eventually{make_formula(Always{gt("x", 0), secs(0, 2)}), secs(1, 3)},
         Duration::from_secs(5)},
        {"until", Until{gt("x", 0), gt("y", 0), secs(0, 4)}, Duration::from_secs(4)},
        {"until over deeper side", Until{gt("x", 0), make_formula(Always{gt("y", 0), secs(0, 1.5)}), secs(0, 4)},
         Duration::from_millis(5500)},
        {"larger side of implies",
         Implies{make_formula(Eventually{gt("x", 0), secs(0, 1)}), make_formula(Always{gt("y", 0), secs(2, 3)})},
         Duration::from_secs(3)},
        {"reversed interval counts its end", Always{gt("x", 0), secs(5, 1)}, Duration::from_secs(1)},
    };
    for (auto& c : cases) {
        EXPECT_EQ(naive_temporal_depth(to_naive_formula(std::move(c.formula))), c.depth) << c.name;
    }

    NaiveFormula overflowing =
        to_naive_formula(Always{make_formula(Eventually{gt("x", 0), secs(0, 1)}), {Duration{}, Duration::max()}});
    EXPECT_EQ(abort_text([&] { (void)naive_temporal_depth(overflowing); }), "overflow when adding durations");
}

TEST(NaiveFormula, HeapSizeCountsEveryNode) {
    // One node, 48 bytes.
    EXPECT_EQ(naive_heap_size(to_naive_formula(True{})), 48u);
    // Until, x > 0, Not and y < 0 make four nodes.
    EXPECT_EQ(naive_heap_size(to_naive_formula(Until{gt("x", 0), make_formula(Not{lt("y", 0)}), secs(0, 1)})),
              4u * 48u);
}

// Against the formula tree's own printing and name collection, over many
// random shapes; and a copy must print the same and outlive its source.
TEST(NaiveFormula, AgreesWithTheFormulaTreeOnRandomFormulas) {
    RandomFormulaOptions options;
    options.signals = {"x", "y", "z"};
    options.unit = Duration::from_millis(250);
    // A fixed seed gives the same 300 formulas on every run, with window bounds in units of 250
    // ms.
    RandomFormulas formulas(20240611, options);
    for (int i = 0; i < 300; ++i) {
        FormulaDefinition definition = formulas.next();
        const std::string text = formula_text(definition);
        NameSet tree_names;
        formula_signal_identifiers(definition, tree_names);

        auto converted = std::make_unique<NaiveFormula>(to_naive_formula(clone_formula(definition)));
        NameSet names;
        naive_signal_identifiers(*converted, names);
        EXPECT_EQ(naive_text(*converted), text);
        EXPECT_EQ(sorted_names(names), sorted_names(tree_names)) << text;

        NaiveFormula copy = clone_naive_formula(*converted);
        // The source is freed before the copy is printed, so the copy must own its own nodes.
        converted.reset();
        EXPECT_EQ(naive_text(copy), text);
    }
}

TEST(NaiveFormula, SignalIdentifiersOnlyAdd) {
    // The set is not cleared first: "kept" stays, and x is added only once although it appears
    // twice.
    NameSet names{intern_name("kept")};
    naive_signal_identifiers(to_naive_formula(Or{gt("x", 1), make_formula(And{lt("x", 3), make_formula(True{})})}),
                             names);
    EXPECT_EQ(sorted_names(names), (std::vector<std::string>{"kept", "x"}));
}

TEST(NaiveFormula, DestroysTreesOfAnyDepth) {
    // Far deeper than a recursive destructor could go on a thread's stack.
    auto chain = [] {
        NaiveBox top = make_naive(naive::GreaterThan{intern_name("x"), 0});
        for (int i = 0; i < 300'000; ++i) {
            // Alternating Not and a G with a default interval, for 300,000 levels above the leaf.
            top = i % 2 == 0 ? make_naive(naive::Not{std::move(top)})
                             : make_naive(naive::Always{std::move(top), TimeInterval{}});
        }
        return top;
    };
    NaiveBox deep = chain();
    deep.reset();
    NaiveFormula holder = naive::True{};
    // holder's True is replaced by the deep tree, and the temporary left behind by the move must
    // also be destroyed.
    holder = std::move(*chain());  // move assignment over a deep tree and out of one
    // Assigning False over the deep tree destroys it inside the assignment.
    holder = naive::False{};
    EXPECT_EQ(naive_text(holder), "False");
}

}  // namespace
}  // namespace wexla
