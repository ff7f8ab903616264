#include "operators/operator.hpp"

#include <gtest/gtest.h>

#include <type_traits>

#include "core/robustness_interval.hpp"
#include "core/step.hpp"
#include "operators/evaluation_mode.hpp"
#include "operators/memory_figures.hpp"

namespace wexla {
namespace {

// The interface is reached through owning pointers only: abstract, destroyed
// through the base, never copied or sliced through it.
template <typename T>
constexpr bool kInterfaceShape = std::is_abstract_v<Operator<T>> && std::has_virtual_destructor_v<Operator<T>> &&
                                 !std::is_copy_constructible_v<Operator<T>> && !std::is_copy_assignable_v<Operator<T>>;
static_assert(kInterfaceShape<bool> && kInterfaceShape<double> && kInterfaceShape<RobustnessInterval>);

// The figures of the memory estimates, which every estimate test reads from
// the table.
TEST(MemoryFigures, AreTheNodesSizesAndTheRoomPerElement) {
    EXPECT_EQ(MemoryFigures::kAtomicPredicate, 80u);
    EXPECT_EQ(MemoryFigures::kNotOperator, 32u);
    EXPECT_EQ(MemoryFigures::kBinaryOperator, 304u);
    EXPECT_EQ(MemoryFigures::kUnaryTemporalOperator, 192u);
    EXPECT_EQ(MemoryFigures::kUntilOperator, 368u);
    EXPECT_EQ(MemoryFigures::kPerName, 17u);
    EXPECT_EQ(MemoryFigures::kPerPendingTime, 16u);
    EXPECT_EQ(kStepSize<bool>, 56u);
    EXPECT_EQ(kStepSize<double>, 56u);
    EXPECT_EQ(kStepSize<RobustnessInterval>, 64u);
}

// A node that echoes every input step as a verdict at its time and counts
// what it saw: the smallest node that exercises the interface end to end.
class EchoNode final : public Operator<double> {
public:
    std::unique_ptr<Operator<double>> clone_box() const override { return std::make_unique<EchoNode>(*this); }
    void fmt(std::string& out) const override { out += "echo"; }
    NameSet get_signal_identifiers() override { return {}; }
    void update(const Step<double>& step, std::vector<Step<double>>& out) override {
        ++seen_;
        out.push_back(output_step(step.value, step.timestamp));
    }
    Duration get_temporal_depth() const override { return {}; }
    std::pair<Duration, Duration> decision_delays() const override { return {}; }
    void reset() override { seen_ = 0; }
    std::size_t memory_estimate() const override { return 8 * seen_; }

private:
    std::size_t seen_ = 0;
};

TEST(Operator, OutputsAreAppendedAndClonesCarryTheirState) {
    std::unique_ptr<Operator<double>> node = std::make_unique<EchoNode>();
    std::vector<Step<double>> out;
    node->update({intern_name("x"), 1.5, Duration::from_secs(2), Duration::from_secs(3)}, out);
    node->update({intern_name("x"), 2.5, Duration::from_secs(3), Duration::max()}, out);
    ASSERT_EQ(out.size(), 2u);  // appended: the caller decides when to clear
    EXPECT_EQ(out[0].signal.view(), "output");
    EXPECT_EQ(out[0].valid_until, Duration::max());
    EXPECT_EQ(out[1].timestamp, Duration::from_secs(3));

    std::unique_ptr<Operator<double>> copy = node->clone_box();
    node->reset();
    EXPECT_EQ(copy->memory_estimate(), 16u);
    EXPECT_EQ(node->memory_estimate(), 0u);
    std::string text;
    copy->fmt(text);
    EXPECT_EQ(text, "echo");
}

}  // namespace
}  // namespace wexla
