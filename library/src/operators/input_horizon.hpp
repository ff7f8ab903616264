#pragma once

#include <algorithm>
#include <optional>
#include <vector>

#include "core/duration.hpp"
#include "core/interned_name.hpp"
#include "core/step.hpp"

namespace wexla {

// How far the inputs of one child's subtree have arrived: the earliest of the
// latest timestamps of the signals it reads, over the steps passed to it.
// Each signal's steps come in time order, so every signal is known up to its
// latest sample, and the subtree's inputs up to the earliest of these.
//
// A subtree's output for t reads its inputs over [t, t + depth] only, and the
// instants at which it changes lie at most its depth before the sample times
// that make them: once the inputs have arrived up to h, its outputs up to
// h - depth are final, and no new time will come among them.
//
// A subtree that reads no signal (True, False and what is made of them)
// gives the same value at every instant: every step counts, as far as the
// latest of them. Before the names are collected nothing has arrived.
class InputHorizon {
public:
    // The names the child reads; names are only ever added.
    void add(const NameSet& names) {
        named_ = true;
        for (const InternedName name : names) {
            const bool known =
                std::any_of(latest_.begin(), latest_.end(), [name](const Entry& e) { return e.name == name; });
            if (!known) latest_.push_back({name, std::nullopt});
        }
        recompute();
    }

    // A step passed to the child. Kept out of the recursive update that
    // calls it, whose frame every level of a nested formula takes.
    [[gnu::noinline]] void take(const Step<double>& step) {
        if (!named_) return;
        if (latest_.empty()) {
            reached_ = reached_ ? later_of(*reached_, step.timestamp) : step.timestamp;
            return;
        }
        for (Entry& e : latest_) {
            if (e.name == step.signal) {
                e.latest = e.latest ? later_of(*e.latest, step.timestamp) : step.timestamp;
                recompute();
                return;
            }
        }
    }

    // How far every input has arrived; none before each has.
    std::optional<Duration> reached() const { return reached_; }

    // A new stream: no input has arrived. The names stay.
    void reset() {
        for (Entry& e : latest_) e.latest.reset();
        reached_.reset();
    }

private:
    struct Entry {
        InternedName name;
        std::optional<Duration> latest;
    };

    void recompute() {
        if (latest_.empty()) return;  // steps of any signal count
        std::optional<Duration> earliest;
        for (const Entry& e : latest_) {
            if (!e.latest) {
                reached_.reset();
                return;
            }
            earliest = earliest ? std::min(*earliest, *e.latest) : *e.latest;
        }
        reached_ = earliest;
    }

    std::vector<Entry> latest_;  // a few names: a linear search is quickest
    bool named_ = false;         // whether the names were collected
    std::optional<Duration> reached_;
};

// The last output time of a subtree of temporal depth `depth` that is final
// once its inputs have arrived up to `reached` (InputHorizon), no later than
// `latest`, the last time it has returned: none before the inputs reach the
// depth.
inline std::optional<Duration> input_frontier(std::optional<Duration> reached, Duration depth, Duration latest) {
    if (!reached || *reached < depth) return std::nullopt;
    return std::min(latest, saturating_sub(*reached, depth));
}

}  // namespace wexla
