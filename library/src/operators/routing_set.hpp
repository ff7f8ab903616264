#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "core/interned_name.hpp"
#include "core/recent_names.hpp"

namespace wexla {

// The input signals one child's subtree reads, which decide whether an input
// step is passed to that child. An empty set routes every step: a child that
// reads no signal (True, False) and any child before the names were collected.
//
// The membership test runs once per step per side, so the set remembers its
// answers for the last few names it was asked about.
class RoutingSet {
public:
    bool routes(InternedName signal) {
        if (names_.empty()) return true;
        if (const bool* known = answers_.find(signal)) return *known;
        const bool routes = names_.contains(signal);
        answers_.remember(NameBytes(signal), routes);
        return routes;
    }

    // Names are only ever added, never removed.
    void add(const NameSet& names) {
        names_.insert(names.begin(), names.end());
        answers_.forget();  // a name routed away may be among the new ones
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
    NameSet names_;
    RecentNames<NameBytes, bool> answers_;
};

}  // namespace wexla
