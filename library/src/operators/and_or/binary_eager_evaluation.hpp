#pragma once

#include <algorithm>
#include <cstddef>
#include <optional>
#include <vector>

#include "core/duration.hpp"
#include "core/step.hpp"
#include "operators/and_or/binary_connective.hpp"
#include "operators/and_or/binary_merge_walk.hpp"
#include "operators/and_or/binary_record.hpp"
#include "operators/evaluation_mode.hpp"
#include "operators/finished.hpp"
#include "operators/operand.hpp"
#include "operators/output_value.hpp"
#include "ring_buffer/ring_buffer.hpp"

namespace wexla {

// What the Eager And/Or last found of an unbroken run of absorbing samples in
// one operand's cache: the samples from the one at `first` to the one at
// `last` are absorbing, each starts within the validity of the one before,
// and none is later than the operand's latest time then (which only grows).
// The next call continues the run from `last` instead of walking it again.
// It holds until a child output lands at or before the back of that cache
// (which may change those samples) or the node is reset; pruning, which takes
// samples from the front only, leaves the rest of the run as it was.
struct AbsorbingRunMemo {
    std::optional<Duration> first;
    std::optional<Duration> last;
};

// One operand as absorbing_run_end reads it: its cache and how far its child
// has reported, and optionally the memo of the run found there last time.
template <typename T>
struct BinarySideView {
    const RingBuffer<T>& cache;
    std::optional<Duration> latest;
    AbsorbingRunMemo* memo = nullptr;
};

// How far the operand that has reported further holds the absorbing value
// without a break, from the point the other operand has reached on: the end
// of the time an early verdict may cover. None when no operand has reported,
// or when only one has and its first sample is not absorbing.
//
// With both operands reported the run starts at both_known_until (the
// lagging side's latest) and the result is never earlier than it; equal
// latests let the right side lead. A run ends at the first sample that is
// not absorbing, starts after a gap in the validity of the one before, or
// lies beyond the leading side's latest.
//
// Without memos it reads the caches and changes nothing. With the leading
// side's memo, a start inside the run found before skips to that run's last
// sample (every sample up to it passes again: the operand's latest has not
// fallen) and the memo records the run found now, so that a run that grows
// call by call is walked once.
template <typename T>
std::optional<Duration> absorbing_run_end(const BinarySideView<T>& left, const BinarySideView<T>& right,
                                          const T& absorbing) {
    const BinarySideView<T>* leading = nullptr;
    Duration start;
    if (left.latest && right.latest) {
        const bool left_leads = *left.latest > *right.latest;
        leading = left_leads ? &left : &right;
        start = left_leads ? *right.latest : *left.latest;
    } else if (left.latest || right.latest) {
        leading = left.latest ? &left : &right;
        if (leading->cache.empty() || !(leading->cache.front().value == absorbing)) return std::nullopt;
        start = leading->cache.front().timestamp;
    } else {
        return std::nullopt;
    }
    const RingBuffer<T>& cache = leading->cache;
    const Duration bound = *leading->latest;
    AbsorbingRunMemo* memo = leading->memo;

    Duration result = start;
    Duration reach = start;
    std::optional<Duration> first_passed;
    std::optional<Duration> last_passed;
    // From the last sample at or before the start (the first sample when
    // none is).
    const std::size_t after = cache.upper_bound(start);
    std::size_t i = after > 0 ? after - 1 : 0;
    if (memo != nullptr && memo->last && after > 0 && cache[i].timestamp >= *memo->first &&
        cache[i].timestamp <= *memo->last) {
        const std::size_t last = cache.lower_bound(*memo->last);
        first_passed = memo->first;
        last_passed = memo->last;
        result = std::max(result, *memo->last);
        reach = cache[last].valid_until;
        i = last + 1;
    }
    for (; i < cache.size(); ++i) {
        const Step<T>& s = cache[i];
        if (s.timestamp > reach || s.timestamp > bound || !(s.value == absorbing)) break;
        if (!first_passed) first_passed = s.timestamp;
        last_passed = s.timestamp;
        result = std::max(result, s.timestamp);
        reach = s.valid_until;
    }
    if (memo != nullptr) *memo = {first_passed, last_passed};
    return result;
}

// Eager: the Delayed outputs, and besides, at times only one operand has
// reported, the absorbing value (false for And, true for Or) where that
// operand holds it: the other operand cannot change the result there.
//
// The early outputs of a call are consecutive candidate times after
// both_known_until, cut at the end of the leading operand's absorbing run
// (early_limit). That limit is kept as eager_mark; the next call drops every
// output not later than it, since a consumer that holds each output until the
// next one already has the absorbing value there. last_emitted follows only
// the outputs up to both_known_until, so the walk meets the early times again
// once both operands have reported them.
template <BinaryKind K>
class BinaryEvaluation<EvaluationMode::Eager, K> {
public:
    template <OutputValueType T>
    Finished evaluate(const BinaryRecord<T>& node, BinaryContext /*context*/, std::vector<Step<T>>& out) {
        // Asked on every update (left first) though this mode does not read
        // the pair: a child whose delays do not fit aborts the call here as
        // it does under Rosi. (Skipping the calls for children whose delays
        // are fixed measured slower: two calls to a leaf's constant answer
        // cost less here than the two tests.)
        node.left.child->decision_delays();
        node.right.child->decision_delays();
        // A revised child output may have changed a sample of the run
        // remembered in its cache.
        if (node.left.revised) left_run_ = {};
        if (node.right.revised) right_run_ = {};

        const std::size_t first = out.size();
        const std::optional<Duration> both = both_known_until(node.left.marks, node.right.marks);
        std::optional<Duration> early_limit;
        if (node.left.marks.latest || node.right.marks.latest) {
            const T absorbing = BinaryConnective<K>::template absorbing<T>();
            early_limit = absorbing_run_end<T>({node.left.cache, node.left.marks.latest, &left_run_},
                                               {node.right.cache, node.right.marks.latest, &right_run_}, absorbing);
            walk(node, both, early_limit, absorbing, out);
        }

        // The walk has started after the previous eager_mark, so nothing the
        // previous call's early verdicts cover is returned again.
        eager_mark_ = early_limit;

        // Early outputs (later than both_known_until) never move last_emitted.
        if (both) {
            for (std::size_t i = out.size(); i > first; --i) {
                if (out[i - 1].timestamp <= *both) return {.last_emitted = out[i - 1].timestamp};
            }
        }
        return {};
    }

    void reset() {
        eager_mark_.reset();
        left_run_ = {};
        right_run_ = {};
    }

    // The previous call's early_limit: no output up to it is returned again.
    std::optional<Duration> eager_mark() const { return eager_mark_; }

private:
    template <OutputValueType T>
    void walk(const BinaryRecord<T>& node, std::optional<Duration> both, std::optional<Duration> early_limit,
              const T& absorbing, std::vector<Step<T>>& out) const {
        const std::optional<Duration> left_latest = node.left.marks.latest;
        const std::optional<Duration> right_latest = node.right.marks.latest;
        // The later of the two latests; the caller has seen at least one.
        const Duration any = !left_latest    ? *right_latest
                             : !right_latest ? *left_latest
                                             : std::max(*left_latest, *right_latest);
        // Nothing up to eager_mark is returned, so the walk starts after it
        // (with the values holding there carried over, as if it had passed
        // those times). No stop it skips could have held back a later
        // output: up to both_known_until it never stops, and up to
        // early_limit it meets only the leading operand's absorbing run; and
        // when both end before eager_mark, no output can be later than it (a
        // combination is at most both_known_until, an early one at most
        // early_limit).
        std::optional<Duration> resume = node.last_emitted;
        if (eager_mark_ && (!resume || *eager_mark_ > *resume)) resume = eager_mark_;
        auto merge = MergeWalk<T>::resume_after(node.left.cache, node.right.cache, resume);
        while (merge.next()) {
            const Duration t = merge.time();
            if (t > any) break;
            const Step<T>* l = held_sample(left_latest, merge.left_current(), t);
            const Step<T>* r = held_sample(right_latest, merge.right_current(), t);
            if (l != nullptr && r != nullptr) {
                out.push_back(output_step(BinaryConnective<K>::combine(l->value, r->value), t));
                continue;
            }
            if (l == nullptr && r == nullptr) continue;
            // One operand alone: up to both_known_until the other one has had
            // its say (it has no sample holding here), beyond it only the
            // absorbing value, within the leading operand's run, is decided.
            if (both && t <= *both) continue;
            const T& present = (l != nullptr ? l : r)->value;
            if (!(present == absorbing)) break;
            if (!early_limit || t > *early_limit) break;
            out.push_back(output_step(absorbing, t));
        }
    }

    std::optional<Duration> eager_mark_;
    AbsorbingRunMemo left_run_;
    AbsorbingRunMemo right_run_;
};

}  // namespace wexla
