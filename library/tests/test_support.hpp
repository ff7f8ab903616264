#pragma once

// Helpers shared by the core's tests.

#include <pthread.h>

#include <algorithm>
#include <cstddef>
#include <exception>
#include <ostream>
#include <stdexcept>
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

// Runs f() on a new thread with a stack of `stack_bytes` and waits for it;
// an exception f throws is rethrown here.
template <typename F>
void run_on_thread_with_stack(std::size_t stack_bytes, F&& f) {
    struct Run {
        F& f;
        std::exception_ptr error;
    } run{f, nullptr};
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, stack_bytes);
    pthread_t thread;
    const int created = pthread_create(
        &thread, &attributes,
        [](void* p) -> void* {
            auto* r = static_cast<Run*>(p);
            try {
                r->f();
            } catch (...) {
                r->error = std::current_exception();
            }
            return nullptr;
        },
        &run);
    pthread_attr_destroy(&attributes);
    if (created != 0) throw std::runtime_error("could not start a thread");
    pthread_join(thread, nullptr);
    if (run.error) std::rethrow_exception(run.error);
}

}  // namespace wexla
