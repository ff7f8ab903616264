#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "core/duration.hpp"
#include "core/interned_name.hpp"
#include "core/robustness_interval.hpp"
#include "core/step.hpp"
#include "core/variables_context.hpp"
#include "operators/memory_figures.hpp"
#include "operators/operator.hpp"
#include "operators/output_value.hpp"

namespace wexla {

// The instant strictly between t0 and t1 at which the straight line through
// (t0, y0) and (t1, y1) reaches th, rounded to the nearest nanosecond (ties
// to even). None when t1 is before t0, when the line never reaches th (a flat
// line included), or when the rounded instant is t0 or t1 itself. The
// fraction of the way is clamped to [0, 1]; t0 plus the offset aborts with
// "overflow when adding durations" when it does not fit.
std::optional<Duration> linear_crossing_time(Duration t0, Duration t1, double y0, double y1, double th);

// t plus one nanosecond when that is strictly before bound; aborts with
// "overflow when adding durations" when t is the largest Duration.
std::optional<Duration> next_instant_before(Duration bound, Duration t);

// The kinds of leaf, each with what it compares.
namespace predicate {
struct LessThan {
    InternedName signal;
    double threshold;
};
struct GreaterThan {
    InternedName signal;
    double threshold;
};
// The variable's value is read from the shared context at every evaluation,
// so a value set between updates is the one the next update compares with.
struct LessThanVar {
    InternedName signal;
    InternedName variable;
    VariablesContext variables;
};
struct GreaterThanVar {
    InternedName signal;
    InternedName variable;
    VariablesContext variables;
};
struct True {};
struct False {};
}  // namespace predicate

using PredicateKind = std::variant<predicate::LessThan, predicate::GreaterThan, predicate::LessThanVar,
                                   predicate::GreaterThanVar, predicate::True, predicate::False>;

// The leaf in the shared formula notation: "x < 0.5", "x > $limit", "True".
void predicate_fmt(const PredicateKind& kind, std::string& out);

// Aborts with "Variable '{}' not found in context".
[[noreturn]] void fatal_variable_not_found(InternedName variable);

// The leaf of the operator tree: a strict comparison of one input signal with
// a constant or a variable, or the constant True or False. For each step of
// its signal it returns the comparison's truth (bool), its robustness (f64:
// how far the sample is on the holding side of the comparison value) or that
// robustness as a point interval. Any comparison with NaN is false and a NaN
// anywhere gives a NaN robustness.
//
// Under linear interpolation a comparison also returns, before the step's own
// output, the first instant since its previous sample at which the
// interpolated signal has the new truth, so that the verdict changes between
// samples. That output carries the new sample's value.
template <OutputValueType T>
class AtomicPredicate final : public Operator<T> {
public:
    // `linear` is the monitor's choice of linear interpolation; True and
    // False never interpolate.
    AtomicPredicate(PredicateKind kind, bool linear)
        : kind_(std::move(kind)), linear_(linear && is_comparison()), plain_(plain_form()) {}

    std::unique_ptr<Operator<T>> clone_box() const override { return std::make_unique<AtomicPredicate>(*this); }

    void fmt(std::string& out) const override { predicate_fmt(kind_, out); }

    NameSet get_signal_identifiers() override {
        NameSet names;
        std::visit(
            [&names](const auto& k) {
                if constexpr (requires { k.signal; }) names.insert(k.signal);
            },
            kind_);
        return names;
    }

    // Nearly every leaf compares with a constant and does not interpolate:
    // that leaf is answered from its plain form without the visit, in a
    // frame that saves no registers (every call from it is a tail call;
    // flattened, so that the vector's append is no call either). The branch
    // on the form goes the same way at every step of a monitor.
    [[gnu::flatten]] void update(const Step<double>& step, std::vector<Step<T>>& out) override {
        if (plain_.comparison != Comparison::none) [[likely]] {
            if (step.signal.size() != plain_.signal.size()) return;
            // A name interned on another thread has storage of its own.
            if (step.signal.data() != plain_.signal.data()) [[unlikely]] return update_unshared(step, out);
            return update_plain(step, out);
        }
        update_visited(step, out);
    }

    Duration get_temporal_depth() const override { return Duration::zero(); }
    std::pair<Duration, Duration> decision_delays() const override { return {}; }
    bool has_fixed_decision_delays() const override { return true; }

    void reset() override {
        last_time_.reset();
        last_at_threshold_ = false;
    }

    std::size_t memory_estimate() const override { return MemoryFigures::kAtomicPredicate; }

    // The record, for the tree's builder and for tests.
    const PredicateKind& kind() const { return kind_; }
    std::optional<Duration> last_time() const { return last_time_; }
    double last_value() const { return last_value_; }
    bool linear() const { return linear_; }
    bool last_at_threshold() const { return last_at_threshold_; }

private:
    template <typename K>
    static constexpr bool kGreater = std::is_same_v<K, predicate::GreaterThan> || std::is_same_v<K, predicate::GreaterThanVar>;

    // The kind as update reads it for a comparison with a constant without
    // interpolation; `none` for every other leaf, which takes the visit.
    enum class Comparison : unsigned char { none, greater, less };
    struct PlainForm {
        Comparison comparison = Comparison::none;
        InternedName signal;
        double threshold = 0.0;
    };

    PlainForm plain_form() const {
        if (linear_) return {};
        if (const auto* k = std::get_if<predicate::GreaterThan>(&kind_)) return {Comparison::greater, k->signal, k->threshold};
        if (const auto* k = std::get_if<predicate::LessThan>(&kind_)) return {Comparison::less, k->signal, k->threshold};
        return {};
    }

    // A step of the plain form's signal.
    [[gnu::always_inline]] void update_plain(const Step<double>& step, std::vector<Step<T>>& out) {
        const double x = step.value;
        const double th = plain_.threshold;
        const T v = plain_.comparison == Comparison::greater ? compared<true>(x, th) : compared<false>(x, th);
        if (out.size() == out.capacity()) [[unlikely]] return append_growing(out, v, step.timestamp);
        out.push_back(output_step(v, step.timestamp));
    }
    [[gnu::noinline]] void update_unshared(const Step<double>& step, std::vector<Step<T>>& out) {
        if (step.signal == plain_.signal) update_plain(step, out);
    }
    // The append that grows the vector, kept out of update's frame.
    [[gnu::noinline]] static void append_growing(std::vector<Step<T>>& out, T value, Duration timestamp) {
        out.push_back(output_step(value, timestamp));
    }

    // Flattened: the visit, the comparison and the append of the output are
    // a few instructions each, and left to themselves the visit's table and
    // the vector's append stay calls.
    [[gnu::flatten, gnu::noinline]] void update_visited(const Step<double>& step, std::vector<Step<T>>& out) {
        std::visit([&](const auto& k) { update_kind(k, step, out); }, kind_);
    }

    // The strict comparison of a sample with the comparison value `th`.
    template <bool greater>
    static bool holds(double value, double th) {
        return greater ? value > th : value < th;
    }
    // The leaf's output value for a sample: the comparison's truth, or how
    // far the sample lies on the holding side of `th`.
    template <bool greater>
    static T compared(double x, double th) {
        return value_of(holds<greater>(x, th), greater ? x - th : th - x);
    }

    bool is_comparison() const {
        return !std::holds_alternative<predicate::True>(kind_) && !std::holds_alternative<predicate::False>(kind_);
    }

    static T value_of(bool truth, double robustness) {
        if constexpr (std::is_same_v<T, bool>) {
            return truth;
        } else if constexpr (std::is_same_v<T, double>) {
            return robustness;
        } else {
            return RobustnessInterval{robustness, robustness};
        }
    }

    // The comparison value: the threshold, or the variable's current value.
    template <typename K>
    static double comparison_value(const K& k);

    void update_kind(const predicate::True&, const Step<double>& step, std::vector<Step<T>>& out) {
        out.push_back(output_step(OutputValue<T>::top(), step.timestamp));
    }
    void update_kind(const predicate::False&, const Step<double>& step, std::vector<Step<T>>& out) {
        out.push_back(output_step(OutputValue<T>::bottom(), step.timestamp));
    }
    template <typename K>
    void update_kind(const K& k, const Step<double>& step, std::vector<Step<T>>& out);

    PredicateKind kind_;
    std::optional<Duration> last_time_;  // of the previous step of the signal, under linear interpolation
    double last_value_ = 0.0;            // meaningful only while last_time_ is set
    bool linear_;
    bool last_at_threshold_ = false;     // the previous sample equalled the comparison value
    PlainForm plain_;                    // set once from kind_ and linear_, which never change
};

template <OutputValueType T>
template <typename K>
double AtomicPredicate<T>::comparison_value(const K& k) {
    if constexpr (requires { k.threshold; }) {
        return k.threshold;
    } else {
        std::optional<double> value = k.variables.get(k.variable.view());
        if (!value) fatal_variable_not_found(k.variable);
        return *value;
    }
}

template <OutputValueType T>
template <typename K>
void AtomicPredicate<T>::update_kind(const K& k, const Step<double>& step, std::vector<Step<T>>& out) {
    if (!(step.signal == k.signal)) return;
    // Everything that can abort (the variable lookup, the time sums) comes
    // before the first change of the record or of `out`.
    const double th = comparison_value(k);
    const double x = step.value;
    auto holds = [th](double value) { return AtomicPredicate::holds<kGreater<K>>(value, th); };
    const bool now = holds(x);
    const T v = compared<kGreater<K>>(x, th);
    if (!linear_) {
        out.push_back(output_step(v, step.timestamp));
        return;
    }

    // The first instant at which the interpolated signal has the new truth: a
    // fall to false at the crossing itself (where the line equals th, which
    // the strict comparison counts as false), a rise to true one nanosecond
    // after it, and after a sample exactly at th one nanosecond after that
    // sample.
    std::optional<Duration> extra;
    if (last_time_ && !last_at_threshold_) {
        if (holds(last_value_) != now) {
            std::optional<Duration> c = linear_crossing_time(*last_time_, step.timestamp, last_value_, x, th);
            if (now && c) c = next_instant_before(step.timestamp, *c);
            extra = c;
        }
    } else if (last_time_ && now) {
        Duration c = *last_time_ + Duration::from_nanos(1);
        if (c < step.timestamp) extra = c;
    }
    last_value_ = x;
    last_time_ = step.timestamp;
    last_at_threshold_ = x == th;

    if (extra) out.push_back(output_step(v, *extra));
    out.push_back(output_step(v, step.timestamp));
}

}  // namespace wexla
