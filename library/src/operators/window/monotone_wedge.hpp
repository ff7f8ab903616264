#pragma once

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <type_traits>
#include <vector>

#include "core/duration.hpp"
#include "operators/output_value.hpp"

namespace wexla {

// The conjunction (bool: and; f64: min_num) of a window of timed values whose
// two ends only move forward: values come in at the back in time order and
// leave at the front. A value that a later one beats or ties can never again
// decide a window that holds the later one, so it leaves at once, and the
// front is the window's conjunction. Every value comes in and leaves once.
//
// f64: a NaN takes no part in min_num, so it never comes in, and a window of
// NaNs only has no conjunction. On the other values min_num selects an
// operand and orders -0 below +0, so the front is the conjunction to the
// bit, whatever the grouping of the folds it stands for.
template <typename T>
    requires std::is_same_v<T, bool> || std::is_same_v<T, double>
class MonotoneWedge {
public:
    void clear() {
        entries_.clear();
        head_ = 0;
    }

    // t is later than every time pushed before.
    void push(Duration t, T v) {
        if constexpr (std::is_same_v<T, double>) {
            if (std::isnan(v)) return;
        }
        while (head_ < entries_.size() && beats_or_ties(v, entries_.back().value)) entries_.pop_back();
        if (head_ == entries_.size()) clear();  // reuse the storage from its start
        entries_.push_back({t, v});
    }

    // Drops the values at or before t.
    void drop_through(Duration t) {
        while (head_ < entries_.size() && entries_[head_].time <= t) ++head_;
        // Once the dropped head is as long as what is left, move what is left
        // down: each value is moved at most once per time it was dropped past.
        if (head_ >= kCompactAfter && 2 * head_ >= entries_.size()) {
            entries_.erase(entries_.begin(), entries_.begin() + static_cast<std::ptrdiff_t>(head_));
            head_ = 0;
        }
    }

    // None when the window holds no value (f64: none but NaNs).
    std::optional<T> conjunction() const {
        if (head_ == entries_.size()) return std::nullopt;
        return entries_[head_].value;
    }

private:
    static constexpr std::size_t kCompactAfter = 32;

    struct Entry {
        Duration time;
        T value;
    };

    // The conjunction of b and the later v is v itself, to the bit (so a -0
    // beats a queued +0, but a +0 does not beat a queued -0).
    static bool beats_or_ties(T v, T b) {
        if constexpr (std::is_same_v<T, bool>) {
            return !v || b;
        } else {
            return std::bit_cast<std::uint64_t>(min_num(b, v)) == std::bit_cast<std::uint64_t>(v);
        }
    }

    std::vector<Entry> entries_;
    std::size_t head_ = 0;  // the first entry still in the window
};

}  // namespace wexla
