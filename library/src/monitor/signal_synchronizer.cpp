#include "monitor/signal_synchronizer.hpp"

#include <unistd.h>

#include <cerrno>
#include <string>
#include <string_view>
#include <utility>

#include "core/fatal_error.hpp"
#include "core/number_text.hpp"

namespace wexla {
namespace {

// Writes the whole line to file descriptor 2 with as few writes as the
// system allows (one, in practice), so lines from several monitors never
// interleave inside a line. Returns false when the stream refuses it.
bool write_standard_error(std::string_view line) {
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
    if (!write_standard_error(line)) fatal("failed to write the ignored-step warning to standard error");
}

}  // namespace

SignalSynchronizer::SignalSynchronizer(SignalInterpolation interpolation) : signal_interpolation_(interpolation) {}

SignalSynchronizer::SignalSynchronizer(SignalSynchronizer&& other) noexcept
    : pending_sync_steps_(std::move(other.pending_sync_steps_)),
      head_(std::exchange(other.head_, 0)),
      last_timestamps_(std::move(other.last_timestamps_)),
      initial_values_(std::move(other.initial_values_)),
      pending_initial_values_(std::move(other.pending_initial_values_)),
      signal_interpolation_(other.signal_interpolation_),
      cache_(other.cache_),
      next_cache_slot_(other.next_cache_slot_) {
    other.last_timestamps_.clear();
    other.forget_cache();
}

SignalSynchronizer& SignalSynchronizer::operator=(SignalSynchronizer&& other) noexcept {
    if (this != &other) {
        pending_sync_steps_ = std::move(other.pending_sync_steps_);
        head_ = std::exchange(other.head_, 0);
        last_timestamps_ = std::move(other.last_timestamps_);
        initial_values_ = std::move(other.initial_values_);
        pending_initial_values_ = std::move(other.pending_initial_values_);
        signal_interpolation_ = other.signal_interpolation_;
        cache_ = other.cache_;
        next_cache_slot_ = other.next_cache_slot_;
        other.last_timestamps_.clear();
        other.forget_cache();
    }
    return *this;
}

void SignalSynchronizer::set_initial_values(InitialValues values) {
    pending_initial_values_ = values;
    initial_values_ = std::move(values);
}

Duration* SignalSynchronizer::find_last_timestamp(InternedName signal) {
    if (Duration* cached = cached_last_timestamp(signal)) return cached;
    auto it = last_timestamps_.find(signal);
    if (it == last_timestamps_.end()) return nullptr;
    remember(signal, &it->second);
    return &it->second;
}

void SignalSynchronizer::remember(InternedName signal, Duration* entry) {
    cache_[next_cache_slot_] = {signal.data(), signal.size(), entry};
    next_cache_slot_ = (next_cache_slot_ + 1) % kCachedEntries;
}

void SignalSynchronizer::release_initial_values() {
    for (const auto& [name, value] : pending_initial_values_) {
        last_timestamps_[name] = Duration::zero();
        pending_sync_steps_.push_back({name, value, Duration::zero(), Duration::max()});
    }
    pending_initial_values_.clear();
}

void SignalSynchronizer::ingest_step(const Step<double>& step) {
    Duration* last = find_last_timestamp(step.signal);
    if (last != nullptr && step.timestamp <= *last) {
        warn_ignored_step(step, *last);
        return;
    }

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
        remember(step.signal, last);
    }
    *last = step.timestamp;
    pending_sync_steps_.push_back(step);
}

void SignalSynchronizer::ignore_step(const Step<double>& step, Duration last) { warn_ignored_step(step, last); }

bool SignalSynchronizer::accept_uncached_step(const Step<double>& step) {
    const auto [it, added] = last_timestamps_.try_emplace(step.signal);
    Duration* last = &it->second;
    remember(step.signal, last);
    if (!added && step.timestamp <= *last) {
        warn_ignored_step(step, *last);
        return false;
    }
    *last = step.timestamp;
    return true;
}

Step<double> SignalSynchronizer::take_pending_step() {
    Step<double> step = pending_sync_steps_[head_++];
    if (head_ == pending_sync_steps_.size()) {
        pending_sync_steps_.clear();
        head_ = 0;
    }
    return step;
}

void SignalSynchronizer::forget_cache() {
    cache_ = {};
    next_cache_slot_ = 0;
}

void SignalSynchronizer::reset() {
    last_timestamps_.clear();
    forget_cache();
    pending_sync_steps_.clear();
    head_ = 0;
    pending_initial_values_ = initial_values_;
}

std::optional<Duration> SignalSynchronizer::last_timestamp(InternedName signal) const {
    auto it = last_timestamps_.find(signal);
    if (it == last_timestamps_.end()) return std::nullopt;
    return it->second;
}

}  // namespace wexla
