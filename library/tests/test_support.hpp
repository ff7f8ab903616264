#pragma once

// Helpers shared by the core's tests.

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "core/duration.hpp"
#include "core/fatal_error.hpp"
#include "core/interned_name.hpp"
#include "core/number_text.hpp"

namespace wexla {

inline void PrintTo(InternedName name, std::ostream* os) { *os << '"' << name.view() << '"'; }
inline void PrintTo(Duration d, std::ostream* os) { *os << debug_duration(d); }

// Names of a set in byte order. Two hash sets cannot be compared with ==:
// each has its own random hash keys.
inline std::vector<std::string> sorted_names(const NameSet& names) {
    std::vector<std::string> out;
    for (InternedName n : names) out.emplace_back(n.view());
    std::sort(out.begin(), out.end());
    return out;
}

// The text a call aborts with, or "(no abort)".
template <typename F>
std::string abort_text(F&& call) {
    try {
        call();
    } catch (const FatalError& e) {
        return e.message();
    }
    return "(no abort)";
}

}  // namespace wexla
