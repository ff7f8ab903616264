#pragma once

#include <cassert>
#include <optional>
#include <vector>

#include "core/duration.hpp"

namespace wexla {

// The fold of a sliding window of timed elements under an associative
// combine that need be neither commutative nor invertible: elements come in
// at the back in time order and leave at the front, and the fold of what is
// held is ready at any time in amortised constant work per element.
//
// Two stacks: the back one holds the elements as they came, with the running
// fold of all of them; the front one holds, for each of its elements, the
// fold from it to the newest element it took. When the front runs empty the
// back is flipped over into it. Every element is pushed once, flipped once
// and dropped once. (Tangwongsan, Hirzel and Schneider, "In-order
// sliding-window aggregation in worst-case constant time", VLDB J. 2021,
// who also give DABA, which spreads the flip out, should its one-off cost
// ever matter.)
//
// Users: the Until sweeps, for the events of a window after its start.
//
// Relies on: times pushed in strictly ascending order, and `Fold`, which
// provides `Element` and `Element combine(earlier, later)`, being
// associative. The front stack then holds only elements older than every
// element of the back one.
template <typename Fold>
class TwoStacksWindow {
public:
    using Element = typename Fold::Element;

    void clear() {
        front_.clear();
        back_.clear();
    }

    bool empty() const { return front_.empty() && back_.empty(); }

    // t is later than every time pushed before.
    void push(Duration t, const Element& e) {
        assert(empty() || newest() < t);
        back_fold_ = back_.empty() ? e : Fold::combine(back_fold_, e);
        back_.push_back({t, e});
    }

    // Drops the elements at or before t.
    void drop_through(Duration t) {
        for (;;) {
            while (!front_.empty() && front_.back().time <= t) front_.pop_back();
            // Everything the front holds is older than the back's oldest.
            assert(front_.empty() || back_.empty() || front_.front().time < back_.front().time);
            if (!front_.empty() || back_.empty() || back_.front().time > t) return;
            if (back_.back().time <= t) {
                back_.clear();  // all of it goes: no flip needed
                return;
            }
            flip();
        }
    }

    // The time of the newest element held; the window is not empty.
    Duration newest() const { return back_.empty() ? front_.front().time : back_.back().time; }

    // The fold of every element held, oldest first; none when empty.
    std::optional<Element> fold() const {
        if (front_.empty()) {
            if (back_.empty()) return std::nullopt;
            return back_fold_;
        }
        if (back_.empty()) return front_.back().element;
        return Fold::combine(front_.back().element, back_fold_);
    }

private:
    struct Entry {
        Duration time;
        Element element;
    };

    // The back's elements, newest first, into the front as suffix folds: the
    // oldest ends on top with the fold of them all.
    void flip() {
        assert(front_.empty() && !back_.empty());
        Element suffix = back_.back().element;
        front_.push_back({back_.back().time, suffix});
        for (auto it = back_.rbegin() + 1; it != back_.rend(); ++it) {
            suffix = Fold::combine(it->element, suffix);
            front_.push_back({it->time, suffix});
        }
        back_.clear();
    }

    std::vector<Entry> front_;  // suffix folds; the oldest element at the end
    std::vector<Entry> back_;   // elements as pushed, oldest first
    Element back_fold_{};       // the fold of back_, while it is not empty
};

}  // namespace wexla
