#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

#include "core/interned_name.hpp"

namespace wexla {

// The input signals one child's subtree reads, which decide whether an input
// step is passed to that child. An empty set routes every step: a child that
// reads no signal (True, False) and any child before the names were collected.
//
// The membership test runs once per step per side, and a keyed hash per step
// would be the dearest part of routing. A monitor sees few distinct signals,
// so the set remembers the answers for the last few names it was asked
// about. An interned name's bytes are never freed or reused, so (data
// pointer, size) identifies a text for the life of the process: a hit is
// always right, and a miss (another text, or the same text stored
// elsewhere) asks the set.
class RoutingSet {
public:
    bool routes(InternedName signal) {
        if (names_.empty()) return true;
        for (const Answer& a : answers_) {
            if (a.data == signal.data() && a.size == signal.size() && a.data != nullptr) return a.routes;
        }
        const bool routes = names_.contains(signal);
        answers_[next_answer_] = {signal.data(), signal.size(), routes};
        next_answer_ = (next_answer_ + 1) % kAnswers;
        return routes;
    }

    // Names are only ever added, never removed.
    void add(const NameSet& names) {
        names_.insert(names.begin(), names.end());
        answers_ = {};  // a name routed away may be among the new ones
    }

    const NameSet& names() const { return names_; }

    // The names the set can hold before it grows (rehashes): its names plus
    // its remaining room, what memory estimates count.
    std::size_t room() const {
        const auto before_rehash =
            static_cast<std::size_t>(std::floor(static_cast<double>(names_.bucket_count()) * names_.max_load_factor()));
        return std::max(before_rehash, names_.size());
    }

private:
    struct Answer {
        const char* data = nullptr;  // null: no answer kept
        std::size_t size = 0;
        bool routes = false;
    };
    static constexpr std::size_t kAnswers = 4;

    NameSet names_;
    std::array<Answer, kAnswers> answers_{};
    std::size_t next_answer_ = 0;  // the slot the next new answer replaces
};

}  // namespace wexla
