/*
 * Takes in timestamped samples one signal at a time and keeps, per signal, the last accepted time
 * in a map. A small cache of pointers into that map lets repeat lookups skip hashing. A sample not
 * strictly later than its signal's last time is dropped with a warning line on standard error.
 * Pending initial values are queued as time-0 samples ahead of the first accepted sample with a
 * nonzero time. Accepted samples wait in a vector-backed queue that `take_pending_step` drains and
 * rewinds. `reset` and `restore_last_timestamp` must clear the cache before map entries go, since
 * it points into them.
 */
#include "monitor/signal_synchronizer.hpp"

#include <unistd.h>

#include <cerrno>
#include <string>
#include <string_view>

#include "core/fatal_error.hpp"
#include "core/number_text.hpp"

namespace wexla {
namespace {

// Writes the whole line to file descriptor 2 with as few writes as the
// system allows (one, in practice), so lines from several monitors never
// interleave inside a line. Returns false when the stream refuses it.
bool write_standard_error(std::string_view line) {
    // One write may take only part of the line, so the loop writes the rest. An interrupted call
    // is retried. A zero-byte write counts as failure.
    while (!line.empty()) {
        const ssize_t n = ::write(STDERR_FILENO, line.data(), line.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        line.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

void warn_ignored_step(const Step<double>& step, Duration last) {
    std::string line = "Warning: Ignoring step for signal '";
    line += step.signal.view();
    line += "' at ";
    append_debug_duration(line, step.timestamp);
    line += ". Timestamp must be strictly increasing (last: ";
    append_debug_duration(line, last);
    line += ").\n";
    // A warning that cannot be written aborts rather than being dropped silently.
    if (!write_standard_error(line)) fatal("failed to write the ignored-step warning to standard error");
}

}  // namespace

SignalSynchronizer::SignalSynchronizer(SignalInterpolation interpolation) : signal_interpolation_(interpolation) {}

// Both copies start equal. `reset` later copies the kept set back into the pending one.
void SignalSynchronizer::set_initial_values(InitialValues values) {
    pending_initial_values_ = values;
    initial_values_ = std::move(values);
}

// Returns null for a signal with no accepted sample. A map hit is cached for the next lookup.
Duration* SignalSynchronizer::find_last_timestamp(InternedName signal) {
    if (Duration** recent = recent_.find(signal)) return *recent;
    auto it = last_timestamps_.find(signal);
    if (it == last_timestamps_.end()) return nullptr;
    recent_.remember(NameBytes(signal), &it->second);
    return &it->second;
}

// Each value is queued in map order with last time 0. After this, a later time-0 sample of these
// signals is ignored as not moving forward.
void SignalSynchronizer::release_initial_values() {
    for (const auto& [name, value] : pending_initial_values_) {
        last_timestamps_[name] = Duration::zero();
        pending_sync_steps_.push_back({name, value, Duration::zero(), Duration::max()});
    }
    pending_initial_values_.clear();
}

void SignalSynchronizer::ingest_step(const Step<double>& step) {
    Duration* last = find_last_timestamp(step.signal);
    // The time check comes first, so an ignored sample never releases the initial values.
    if (last != nullptr && !moves_forward(step, *last)) return;

    if (!pending_initial_values_.empty()) {
        if (!step.timestamp.is_zero()) {
            release_initial_values();
        } else {
            // A sample at time 0 stands in for its own signal's initial value.
            pending_initial_values_.erase(step.signal);
        }
    }

    if (last == nullptr) {
        // New to the map, unless the release above just put it there.
        last = &last_timestamps_[step.signal];
        recent_.remember(NameBytes(step.signal), last);
    }
    *last = step.timestamp;
    // Released initial values were queued above, so they come out before this sample.
    pending_sync_steps_.push_back(step);
}

void SignalSynchronizer::ignore_step(const Step<double>& step, Duration last) { warn_ignored_step(step, last); }

bool SignalSynchronizer::accept_uncached_step(const Step<double>& step) {
    // A signal seen for the first time is accepted at any time, even 0. It is cached even when the
    // sample is then rejected.
    const auto [it, added] = last_timestamps_.try_emplace(step.signal);
    Duration* last = &it->second;
    recent_.remember(NameBytes(step.signal), last);
    if (!added && !moves_forward(step, *last)) return false;
    *last = step.timestamp;
    return true;
}

Step<double> SignalSynchronizer::take_pending_step() {
    // Precondition: `has_pending_step()`, since `head_` must index a queued step.
    Step<double> step = pending_sync_steps_[head_++];
    if (head_ == pending_sync_steps_.size()) {
        pending_sync_steps_.clear();
        head_ = 0;
    }
    return step;
}

void SignalSynchronizer::restore_last_timestamp(InternedName signal, std::optional<Duration> last) {
    if (last) {
        // An entry that does not exist is left absent.
        if (Duration* entry = find_last_timestamp(signal)) *entry = *last;
        return;
    }
    // The recent lookups may point at the entry that goes.
    recent_.forget();
    last_timestamps_.erase(signal);
}

void SignalSynchronizer::reset() {
    last_timestamps_.clear();
    recent_.forget();
    pending_sync_steps_.clear();
    head_ = 0;
    pending_initial_values_ = initial_values_;
}

std::optional<Duration> SignalSynchronizer::last_timestamp(InternedName signal) const {
    // Reads the map directly and leaves the cache untouched, so it can stay const.
    auto it = last_timestamps_.find(signal);
    if (it == last_timestamps_.end()) return std::nullopt;
    return it->second;
}

}  // namespace wexla
