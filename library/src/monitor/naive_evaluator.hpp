#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "core/duration.hpp"
#include "core/interruption.hpp"
#include "core/interned_name.hpp"
#include "core/robustness_interval.hpp"
#include "core/step.hpp"
#include "monitor/naive_formula.hpp"
#include "operators/operator.hpp"
#include "operators/output_value.hpp"
#include "ring_buffer/arrival_queue.hpp"

namespace wexla {

// The root of the naive algorithm: it keeps the recent input steps and, for
// every input step, evaluates the whole formula afresh at one time by plain
// recursion. It is the obviously right reference the incremental operators are
// checked against, so it follows the rules literally and caches nothing but
// the history.
//
// Only steps sampled exactly at a time count: a comparison leaf at time t
// reads the first step of its signal stamped exactly t, and a temporal window
// folds its child over the history steps whose timestamps lie in it. A step
// stamped ts can therefore only decide the verdict for ts - depth.
template <OutputValueType T>
class NaiveEvaluator final : public Operator<T> {
    using V = OutputValue<T>;

public:
    explicit NaiveEvaluator(NaiveFormula formula) : formula_(std::move(formula)) {}

    // The evaluation state is copied too: history, with its room, and the time
    // of the last verdict.
    std::unique_ptr<Operator<T>> clone_box() const override { return std::make_unique<NaiveEvaluator>(*this); }

    void fmt(std::string& out) const override { naive_formula_display(formula_, out); }

    NameSet get_signal_identifiers() override {
        NameSet names;
        naive_signal_identifiers(formula_, names);
        return names;
    }

    // Each input step yields at most one verdict, for the step's timestamp
    // minus the temporal depth.
    //
    // A call that ends with an exception (an abort of the evaluation, memory
    // that cannot be had, an interruption asked for by the caller) leaves the
    // evaluator as it was before the call: the step leaves the history again,
    // and nothing the evaluation could fail in comes after the first change
    // that stays.
    void update(const Step<double>& step, std::vector<Step<T>>& out) override {
        // The depth is taken before the step joins the history: if it does not
        // fit in a Duration the call aborts before anything changed.
        const Duration depth = naive_temporal_depth(formula_);
        history_.push_back(step);
        if (step.timestamp < depth) return;
        const Duration t = saturating_sub(step.timestamp, depth);
        // A verdict is made once while it is the last one; a failed attempt
        // is not remembered, so another step at the same time tries again.
        if (last_evaluation_time_ == t) return;
        std::optional<T> verdict;
        try {
            verdict = evaluate_at(formula_, t);
            if (verdict) out.reserve(out.size() + 1);
        } catch (...) {
            history_.pop_back();
            throw;
        }
        // Pruning happens only with an evaluation; in arrival order it stops
        // at the first step that is recent enough.
        history_.prune_older_than(depth);
        if (!verdict) return;
        last_evaluation_time_ = t;
        out.push_back(output_step(*verdict, t));
    }

    Duration get_temporal_depth() const override { return naive_temporal_depth(formula_); }

    std::pair<Duration, Duration> decision_delays() const override {
        const Duration depth = naive_temporal_depth(formula_);
        return {depth, depth};
    }

    void reset() override {
        history_.clear();
        last_evaluation_time_.reset();
    }

    std::size_t memory_estimate() const override {
        return kFixedSize + kStepSize<double> * history_.capacity() + naive_heap_size(formula_);
    }

    // The value of `node` at time t from the history, or nothing when a step
    // it needs is not there. Reads the history only.
    std::optional<T> evaluate_at(const NaiveFormula& node, Duration t) const {
        return std::visit([&](const auto& n) { return evaluate(n, t); }, node.node);
    }

    const ArrivalQueue& history() const { return history_; }
    const std::optional<Duration>& last_evaluation_time() const { return last_evaluation_time_; }

private:
    static constexpr std::size_t kFixedSize = 96;

    // An evaluation over a long history can run for seconds: every so many
    // history steps looked at, it asks whether the caller wants it stopped
    // (and then unwinds with Interrupted, which update undoes).
    static constexpr std::uint32_t kWorkPerPoll = 1u << 16;
    void count_work() const {
        if (--work_until_poll_ == 0) [[unlikely]] {
            work_until_poll_ = kWorkPerPoll;
            poll_interruption();
        }
    }

    // The value a comparison gives for sample value v against threshold c.
    static T greater_than(double v, double c) {
        if constexpr (std::is_same_v<T, bool>) {
            return v > c;  // false when either is NaN
        } else if constexpr (std::is_same_v<T, double>) {
            return v - c;
        } else {
            return RobustnessInterval{v - c, v - c};
        }
    }
    static T less_than(double v, double c) {
        if constexpr (std::is_same_v<T, bool>) {
            return v < c;
        } else if constexpr (std::is_same_v<T, double>) {
            return c - v;
        } else {
            return RobustnessInterval{c - v, c - v};
        }
    }

    // The first step, from the front, of this signal stamped exactly t.
    const Step<double>* sample_at(InternedName signal, Duration t) const {
        for (const Step<double>& s : history_) {
            count_work();
            if (s.timestamp == t && s.signal == signal) return &s;
        }
        return nullptr;
    }

    std::optional<T> evaluate(const naive::GreaterThan& n, Duration t) const {
        const Step<double>* s = sample_at(n.signal, t);
        if (s == nullptr) return std::nullopt;
        return greater_than(s->value, n.threshold);
    }
    std::optional<T> evaluate(const naive::LessThan& n, Duration t) const {
        const Step<double>* s = sample_at(n.signal, t);
        if (s == nullptr) return std::nullopt;
        return less_than(s->value, n.threshold);
    }
    std::optional<T> evaluate(const naive::True&, Duration) const { return V::top(); }
    std::optional<T> evaluate(const naive::False&, Duration) const { return V::bottom(); }

    std::optional<T> evaluate(const naive::Not& n, Duration t) const {
        std::optional<T> child = evaluate_at(*n.child, t);
        if (!child) return std::nullopt;
        return V::negate(*child);
    }

    // Both sides at t; absent when either is.
    template <typename Combine>
    std::optional<T> both(const NaiveBox& left, const NaiveBox& right, Duration t, Combine combine) const {
        std::optional<T> l = evaluate_at(*left, t);
        std::optional<T> r = evaluate_at(*right, t);
        if (!l || !r) return std::nullopt;
        return combine(*l, *r);
    }
    std::optional<T> evaluate(const naive::And& n, Duration t) const {
        return both(n.left, n.right, t, [](T l, T r) { return V::conjoin(l, r); });
    }
    std::optional<T> evaluate(const naive::Or& n, Duration t) const {
        return both(n.left, n.right, t, [](T l, T r) { return V::disjoin(l, r); });
    }
    std::optional<T> evaluate(const naive::Implies& n, Duration t) const {
        return both(n.left, n.right, t, [](T l, T r) { return V::disjoin(V::negate(l), r); });
    }

    // The window [t + start, t + end], both ends included; a window with start
    // after end holds no step. Absent unless the newest arrival has reached
    // t + end.
    struct Window {
        Duration first;
        Duration last;
        bool contains(Duration s) const { return first <= s && s <= last; }
    };
    std::optional<Window> window(const TimeInterval& interval, Duration t) const {
        const Window w{t + interval.start, t + interval.end};  // both sums abort on overflow
        if (history_.empty() || history_.back().timestamp < w.last) return std::nullopt;
        return w;
    }

    // Folds the child over every history step in the window, in arrival
    // order; steps of different signals at one time each count.
    template <typename Fold>
    std::optional<T> fold_window(const NaiveBox& child, const TimeInterval& interval, Duration t, T start,
                                 Fold fold) const {
        const std::optional<Window> w = window(interval, t);
        if (!w) return std::nullopt;
        T result = start;
        for (const Step<double>& s : history_) {
            count_work();
            if (!w->contains(s.timestamp)) continue;
            std::optional<T> value = evaluate_at(*child, s.timestamp);
            if (!value) return std::nullopt;
            result = fold(result, *value);
        }
        return result;
    }
    std::optional<T> evaluate(const naive::Eventually& n, Duration t) const {
        return fold_window(n.child, n.interval, t, V::bottom(), [](T a, T b) { return V::disjoin(a, b); });
    }
    std::optional<T> evaluate(const naive::Always& n, Duration t) const {
        return fold_window(n.child, n.interval, t, V::top(), [](T a, T b) { return V::conjoin(a, b); });
    }

    // For every history step at s in the window: the right side at s, and
    // the left side at every history step from t itself (not from the window's
    // start) up to and including s.
    std::optional<T> evaluate(const naive::Until& n, Duration t) const {
        const std::optional<Window> w = window(n.interval, t);
        if (!w) return std::nullopt;
        T result = V::bottom();
        for (const Step<double>& s : history_) {
            if (!w->contains(s.timestamp)) continue;
            const std::optional<T> right = evaluate_at(*n.right, s.timestamp);
            T left_fold = V::top();
            for (const Step<double>& u : history_) {
                count_work();
                if (u.timestamp < t || s.timestamp < u.timestamp) continue;
                const std::optional<T> left = evaluate_at(*n.left, u.timestamp);
                if (!left) return std::nullopt;
                left_fold = V::conjoin(left_fold, *left);
            }
            if (!right) return std::nullopt;
            result = V::disjoin(result, V::conjoin(*right, left_fold));
        }
        return result;
    }

    ArrivalQueue history_;
    std::optional<Duration> last_evaluation_time_;
    mutable std::uint32_t work_until_poll_ = kWorkPerPoll;
    NaiveFormula formula_;
};

}  // namespace wexla
