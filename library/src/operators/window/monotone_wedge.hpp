#pragma once

#include <bit>
#include <cassert>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <type_traits>
#include <vector>

#include "core/duration.hpp"
#include "operators/output_value.hpp"

namespace wexla {

// The monotone deque ("wedge"): the fold of a window of keyed values whose
// two ends only move forward, under a fold that selects one of its operands
// (a minimum or a maximum). Values come in at the back in ascending key
// order and leave at the front. A value that a later one beats or ties can
// never again decide a window that holds the later one, so it leaves at
// once, and the front is the window's fold. Every value comes in and leaves
// once: amortised constant work per value.
//
// Users: the Until sweeps (phi's conjunction over the samples after a
// pending time, keyed by sample time) and the window fold sweep (a maximum
// or a minimum per bound over a run of windows, keyed by cache index).
//
// Relies on:
// - keys pushed in strictly ascending order;
// - `Fold::template fold<Value>(a, b)` returning one of its operands to the
//   bit, whatever their order, and being associative: min_num and max_num
//   on the values other than NaN, and and or for bool. A tie pops exactly when
//   the fold of the queued value and the new one is the new one to the bit:
//   under min_num a -0 pops a queued +0 but a +0 does not pop a queued -0,
//   under max_num the other way round; for bool an equal value pops. So the
//   front is the fold of every value held to the bit, whatever the grouping
//   of the folds it stands for.
//
// f64: a NaN takes no part in min_num or max_num, so it never comes in, and
// a window of NaNs only has no fold.
//
// The storage is a vector with a moving head: it is reused from its start
// whenever the deque runs empty, and what is left is moved down once the
// dropped head is as long as it (each value is moved at most once per time
// it was dropped past), so it stays within twice what the window holds (or
// a few dozen entries).
template <typename Fold, typename Value, typename Key = Duration>
    requires std::is_same_v<Value, bool> || std::is_same_v<Value, double>
class MonotoneWedge {
public:
    void clear() {
        rewind();
#ifndef NDEBUG
        last_key_.reset();
#endif
    }

    // k is later than every key pushed since the last clear.
    void push(Key k, Value v) {
#ifndef NDEBUG
        assert(!last_key_ || *last_key_ < k);
        last_key_ = k;
#endif
        if constexpr (std::is_same_v<Value, double>) {
            if (std::isnan(v)) return;  // no part in the fold
        }
        while (head_ < entries_.size() && beats_or_ties(v, entries_.back().value)) entries_.pop_back();
        if (head_ == entries_.size()) rewind();  // reuse the storage from its start
        entries_.push_back({k, v});
    }

    // Drops the values keyed at or before k.
    void drop_through(Key k) {
        while (head_ < entries_.size() && entries_[head_].key <= k) ++head_;
        compact();
    }

    // Drops the values keyed before k.
    void drop_before(Key k) {
        while (head_ < entries_.size() && entries_[head_].key < k) ++head_;
        compact();
    }

    // The fold of the values held; none when there are none (f64: none but
    // NaNs).
    std::optional<Value> fold() const {
        if (head_ == entries_.size()) return std::nullopt;
        // Monotone order: the front is strictly better than the entry after it.
        assert(head_ + 1 == entries_.size() || !beats_or_ties(entries_[head_ + 1].value, entries_[head_].value));
        return entries_[head_].value;
    }

private:
    static constexpr std::size_t kCompactAfter = 32;

    struct Entry {
        Key key;
        Value value;
    };

    // The fold of the queued b and the later v is v itself, to the bit.
    static bool beats_or_ties(Value v, Value b) {
        const Value folded = Fold::template fold<Value>(b, v);
        if constexpr (std::is_same_v<Value, bool>) {
            return folded == v;
        } else {
            return std::bit_cast<std::uint64_t>(folded) == std::bit_cast<std::uint64_t>(v);
        }
    }

    void rewind() {
        entries_.clear();
        head_ = 0;
    }

    // Once the dropped head is as long as what is left, moves what is left
    // down.
    void compact() {
        if (head_ >= kCompactAfter && 2 * head_ >= entries_.size()) {
            entries_.erase(entries_.begin(), entries_.begin() + static_cast<std::ptrdiff_t>(head_));
            head_ = 0;
        }
    }

    std::vector<Entry> entries_;
    std::size_t head_ = 0;  // the first entry still in the window
#ifndef NDEBUG
    std::optional<Key> last_key_;  // the newest key pushed since the last clear
#endif
};

// The conjunction as a wedge's fold: and for bool, min_num for f64.
struct ConjunctionFold {
    template <typename V>
    static constexpr V fold(V a, V b) {
        return OutputValue<V>::conjoin(a, b);
    }
};

}  // namespace wexla
