#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "core/duration.hpp"
#include "core/interned_name.hpp"
#include "core/small_vector.hpp"
#include "core/step.hpp"
#include "core/timestamped.hpp"

namespace wexla {

// The input steps of one call into a monitor, kept compact for its output: a
// step is 24 bytes (its signal an index into the call's own table of names)
// instead of the 56 of a Step. A batch converts its samples straight into
// one store, which its output then keeps; steps are never removed.
//
// No valid_until is kept: every step the engine is fed holds until further
// notice, so every step read back has the maximum Duration there.
class StepStore {
public:
    using Index = std::uint32_t;

    StepStore() = default;
    // A store of one step, its signal the only name.
    explicit StepStore(const Step<double>& first) noexcept
        : names_(first.signal), steps_(stored(0, first.value, first.timestamp)) {}
    StepStore(const StepStore& other) : names_(other.names_), steps_(other.steps_) {}
    StepStore(StepStore&&) noexcept = default;
    StepStore& operator=(const StepStore& other) {
        if (this != &other) {
            names_ = other.names_;
            steps_ = other.steps_;
            name_index_.reset();
        }
        return *this;
    }
    StepStore& operator=(StepStore&&) noexcept = default;
    ~StepStore() = default;

    std::size_t size() const { return steps_.size(); }
    bool empty() const { return steps_.empty(); }

    Step<double> operator[](Index i) const {
        const Stored& s = steps_[i];
        return {names_[s.signal.value], s.value, s.signal.timestamp(), Duration::max()};
    }
    Duration timestamp(Index i) const { return steps_[i].signal.timestamp(); }
    // The signal's index in the table of names, shared by every step of it.
    Index signal_index(Index i) const { return steps_[i].signal.value; }

    // The index of a name in the table, added when it is new. A call has few
    // names, found by a scan; beyond kScannedNames a hash index takes over.
    Index name_index(InternedName name) {
        const std::size_t count = names_.size();
        if (count <= kScannedNames) {
            for (std::size_t i = 0; i < count; ++i) {
                if (names_[i] == name) return static_cast<Index>(i);
            }
            return add_name(name);
        }
        return indexed_name(name);
    }

    Index add(Index name, double value, Duration timestamp) {
        steps_.push_back(stored(name, value, timestamp));
        return static_cast<Index>(steps_.size() - 1);
    }
    Index add(const Step<double>& step) { return add(name_index(step.signal), step.value, step.timestamp); }

    // Back to the store of one step that the constructor makes, keeping the
    // room of the steps held before.
    [[gnu::always_inline]] void restart(const Step<double>& first) {
        names_.assign_one(first.signal);
        steps_.assign_one(stored(0, first.value, first.timestamp));
        name_index_.reset();
    }

    void reserve(std::size_t steps) { steps_.reserve(steps); }
    // Room for `more` steps beyond those held, growing geometrically.
    void ensure_room(std::size_t more) { steps_.ensure_room(more); }
    void shrink_to_fit() { steps_.shrink_to_fit(); }

private:
    static constexpr std::size_t kScannedNames = 8;

    // The signal's index with the timestamp, then the value.
    struct Stored {
        Timestamped<Index> signal;
        double value;
    };
    static_assert(sizeof(Stored) == 24);

    static Stored stored(Index name, double value, Duration timestamp) {
        return {Timestamped<Index>::of(timestamp, name), value};
    }

    Index add_name(InternedName name) {
        names_.push_back(name);
        return static_cast<Index>(names_.size() - 1);
    }
    Index indexed_name(InternedName name);

    SmallVector<InternedName, 1> names_;
    SmallVector<Stored, 1> steps_;
    // Built on the first lookup past kScannedNames names; not copied (a copy
    // builds its own when it needs one).
    std::unique_ptr<NameMap<Index>> name_index_;
};

}  // namespace wexla
