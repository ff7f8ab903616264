#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <vector>

#include "core/duration.hpp"
#include "core/interned_name.hpp"
#include "core/recent_names.hpp"
#include "core/step.hpp"
#include "monitor/monitor_choices.hpp"

namespace wexla {

// Initial signal values by name, in byte order of the names: the order in
// which they are released.
using InitialValues = std::map<InternedName, double>;

// The engine's intake. It checks that each signal moves strictly forward in
// time, releases the initial values as samples at time 0 just before the
// first accepted sample whose time is not 0, and queues the accepted samples
// for the root. Samples of different signals are queued in arrival order,
// whatever their times: nothing is interpolated or aligned here.
class SignalSynchronizer {
public:
    explicit SignalSynchronizer(SignalInterpolation interpolation);

    // The recent lookups point into the map's entries: a copy would point
    // into the original's, so there are none. A move takes the entries along
    // (a node-based map keeps them in place) and leaves the source's recent
    // lookups empty.
    SignalSynchronizer(const SignalSynchronizer&) = delete;
    SignalSynchronizer& operator=(const SignalSynchronizer&) = delete;
    SignalSynchronizer(SignalSynchronizer&&) noexcept = default;
    SignalSynchronizer& operator=(SignalSynchronizer&&) noexcept = default;
    ~SignalSynchronizer() = default;

    // Both the kept and the pending initial values become `values`.
    void set_initial_values(InitialValues values);

    // Takes in one sample. A sample that is not later than the last accepted
    // one of its signal is ignored: one warning line goes to standard error
    // and nothing else changes. Aborts with a fatal error, unchanged, when
    // that line cannot be written.
    void ingest_step(const Step<double>& step);

    // Nothing queued and no initial value pending: a sample taken in now
    // would be queued alone and fed at once, so `accept_step` may stand in
    // for ingest_step and the taking.
    bool takes_steps_directly() const { return !has_pending_step() && pending_initial_values_.empty(); }

    // ingest_step for that state without the queue: false when the sample is
    // ignored (after the warning), else its time becomes its signal's last
    // one and the caller feeds it to the root. A signal looked up lately is
    // settled here without a call.
    [[gnu::always_inline]] bool accept_step(const Step<double>& step) {
        Duration** recent = recent_.find(step.signal);
        if (recent == nullptr) return accept_uncached_step(step);
        Duration& last = **recent;
        if (!moves_forward(step, last)) [[unlikely]] return false;
        last = step.timestamp;
        return true;
    }

    // The queue, oldest first. Between calls it is empty, unless the root
    // aborted a call while samples were still queued behind the one it was
    // fed.
    // (The storage is rewound as soon as the last step is taken, so the
    // queue holds steps exactly while the vector is not empty.)
    bool has_pending_step() const { return !pending_sync_steps_.empty(); }
    Step<double> take_pending_step();

    // Puts back the last accepted time of a signal as it was before a sample
    // that the root did not take after all (none: the signal had no sample).
    // For the steady state only, where accepting changed nothing else.
    void restore_last_timestamp(InternedName signal, std::optional<Duration> last);

    // No last timestamps, an empty queue, every initial value pending again.
    void reset();

    const InitialValues& initial_values() const { return initial_values_; }
    const InitialValues& pending_initial_values() const { return pending_initial_values_; }
    SignalInterpolation signal_interpolation() const { return signal_interpolation_; }
    // The time of the last accepted sample of a signal (0 for a released
    // initial value).
    std::optional<Duration> last_timestamp(InternedName signal) const;

private:
    // The intake's one rule: a sample must be later than the last accepted
    // one of its signal (`last`). False, after the warning line, when it is
    // not.
    [[gnu::always_inline]] static bool moves_forward(const Step<double>& step, Duration last) {
        if (step.timestamp > last) [[likely]] return true;
        ignore_step(step, last);
        return false;
    }
    // The warning line for a sample that is not later than `last`.
    [[gnu::cold, gnu::noinline]] static void ignore_step(const Step<double>& step, Duration last);

    Duration* find_last_timestamp(InternedName signal);
    bool accept_uncached_step(const Step<double>& step);
    void release_initial_values();

    // A FIFO over a vector: taking advances `head_`, and the storage is
    // rewound once everything is taken, so steady intake never allocates.
    std::vector<Step<double>> pending_sync_steps_;
    std::size_t head_ = 0;
    NameMap<Duration> last_timestamps_;
    InitialValues initial_values_;
    InitialValues pending_initial_values_;
    SignalInterpolation signal_interpolation_;
    // The entries of the signals looked up last, so the samples of a
    // formula's few signals skip hashing. Map entries never move, and the
    // map loses entries only at reset, which empties this too.
    RecentNames<NameBytes, Duration*> recent_;
};

}  // namespace wexla
