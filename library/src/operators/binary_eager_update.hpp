#pragma once

#include <algorithm>
#include <cstddef>
#include <optional>
#include <vector>

#include "core/duration.hpp"
#include "operators/binary_connective.hpp"
#include "operators/binary_merge_walk.hpp"
#include "operators/binary_operator.hpp"
#include "operators/evaluation_mode.hpp"
#include "operators/output_value.hpp"
#include "operators/step.hpp"
#include "ring_buffer/ring_buffer.hpp"

namespace wexla {

// One operand as absorbing_run_end reads it: its cache and how far its child
// has reported.
template <typename T>
struct BinarySideView {
    const RingBuffer<T>& cache;
    std::optional<Duration> latest;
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
// lies beyond the leading side's latest. Pure.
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

    Duration result = start;
    Duration reach = start;
    // From the last sample at or before the start (the first sample when
    // none is).
    const std::size_t after = cache.upper_bound(start);
    for (std::size_t i = after > 0 ? after - 1 : 0; i < cache.size(); ++i) {
        const Step<T>& s = cache[i];
        if (s.timestamp > reach || s.timestamp > bound || !(s.value == absorbing)) break;
        result = std::max(result, s.timestamp);
        reach = s.valid_until;
    }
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
template <>
struct BinaryUpdate<EvaluationMode::Eager> {
    template <BinaryKind K, OutputValueType T>
    static void run(BinaryRecord<T>& node, const Step<double>& step, std::vector<Step<T>>& out) {
        node.intake(step, CachingRule::LaterThanLastEmitted);
        const std::size_t first = out.size();
        const std::optional<Duration> both = node.both_known_until();
        std::optional<Duration> early_limit;
        if (node.left.latest || node.right.latest) {
            const T absorbing = BinaryConnective<K>::template absorbing<T>();
            early_limit = absorbing_run_end<T>({node.left.cache, node.left.latest},
                                               {node.right.cache, node.right.latest}, absorbing);
            walk<K>(node, both, early_limit, absorbing, out);
        }

        // Outputs are ascending: the ones the previous call's early verdicts
        // already cover are a prefix of this call's.
        if (node.eager_mark) {
            const auto kept = std::find_if(out.begin() + static_cast<std::ptrdiff_t>(first), out.end(),
                                           [mark = *node.eager_mark](const Step<T>& o) { return o.timestamp > mark; });
            out.erase(out.begin() + static_cast<std::ptrdiff_t>(first), kept);
        }
        node.eager_mark = early_limit;
        node.prune();

        // Early outputs (later than both_known_until) never move last_emitted.
        if (both) {
            for (std::size_t i = out.size(); i > first; --i) {
                if (out[i - 1].timestamp <= *both) {
                    node.last_emitted = out[i - 1].timestamp;
                    break;
                }
            }
        }
    }

private:
    template <BinaryKind K, OutputValueType T>
    static void walk(const BinaryRecord<T>& node, std::optional<Duration> both, std::optional<Duration> early_limit,
                     const T& absorbing, std::vector<Step<T>>& out) {
        // The later of the two latests; the caller has seen at least one.
        const Duration any = !node.left.latest    ? *node.right.latest
                             : !node.right.latest ? *node.left.latest
                                                  : std::max(*node.left.latest, *node.right.latest);
        // Up to both_known_until the walk never stops, and up to eager_mark
        // whatever it appends is dropped again: it resumes at the later of
        // last_emitted and the earlier of the two, with the values holding
        // there carried over, as if it had walked those times.
        std::optional<Duration> resume = node.last_emitted;
        if (both && node.eager_mark) {
            const Duration covered = std::min(*both, *node.eager_mark);
            if (!resume || covered > *resume) resume = covered;
        }
        auto merge = MergeWalk<T>::resume_after(node.left.cache, node.right.cache, resume);
        while (merge.next()) {
            const Duration t = merge.time();
            if (t > any) break;
            const T* l = held_operand_value(node.left.latest, merge.left_current(), t);
            const T* r = held_operand_value(node.right.latest, merge.right_current(), t);
            if (l != nullptr && r != nullptr) {
                out.push_back(output_step(BinaryConnective<K>::combine(*l, *r), t));
                continue;
            }
            if (l == nullptr && r == nullptr) continue;
            // One operand alone: up to both_known_until the other one has had
            // its say (it has no sample holding here), beyond it only the
            // absorbing value, within the leading operand's run, is decided.
            if (both && t <= *both) continue;
            const T& present = l != nullptr ? *l : *r;
            if (!(present == absorbing)) break;
            if (!early_limit || t > *early_limit) break;
            out.push_back(output_step(absorbing, t));
        }
    }
};

}  // namespace wexla
