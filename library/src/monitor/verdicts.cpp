/*
 * Turns a MonitorOutput's records into one Step per distinct time and renders them as text.
 * collect_verdicts copies the records under the input's signal, stable-sorts them by time only
 * when they are out of order, then compacts them in place so each time keeps its last value.
 * format_verdicts writes those verdicts into a string, and the string-returning overload wraps it.
 * All three templates are instantiated here for bool, double and RobustnessInterval.
 */
#include "monitor/verdicts.hpp"

#include <algorithm>
#include <cstddef>

#include "core/number_text.hpp"
#include "monitor/debug_text.hpp"

namespace wexla {

template <OutputValueType T>
std::vector<Step<T>> collect_verdicts(const MonitorOutput<T>& output) {
    const std::optional<Step<double>> input = output.input();
    const InternedName signal = input ? input->signal : InternedName();
    // The records are in evaluation order already, outputs in order within
    // each evaluation.
    const std::span<const OutputRecord<T>> records = output.output_records();
    std::vector<Step<T>> verdicts;
    verdicts.reserve(records.size());
    // Each verdict takes the maximum Duration as valid_until, whatever the record held.
    for (const OutputRecord<T>& r : records) verdicts.push_back({signal, r.value, r.timestamp(), Duration::max()});
    auto earlier = [](const Step<T>& a, const Step<T>& b) { return a.timestamp < b.timestamp; };
    // Outputs mostly come in time order already; the stable sort keeps the
    // arrival order among equal times, which decides who wins below.
    if (!std::is_sorted(verdicts.begin(), verdicts.end(), earlier)) {
        std::stable_sort(verdicts.begin(), verdicts.end(), earlier);
    }
    // Collapse each run of equal times into its last element.
    std::size_t kept = 0;
    for (std::size_t i = 0; i < verdicts.size(); ++i) {
        // kept never passes i, so the in-place writes never overrun unread entries. Example: times
        // 1, 2, 2, 3 with values a, b, c, d leave 1:a, 2:c, 3:d.
        if (kept > 0 && verdicts[kept - 1].timestamp == verdicts[i].timestamp) {
            verdicts[kept - 1].value = verdicts[i].value;
        } else {
            verdicts[kept++] = verdicts[i];
        }
    }
    // Drops the tail left behind by the compaction.
    verdicts.resize(kept);
    return verdicts;
}

template <OutputValueType T>
void format_verdicts(const MonitorOutput<T>& output, std::string& out) {
    const std::vector<Step<T>> verdicts = collect_verdicts(output);
    if (verdicts.empty()) {
        // Appends to out rather than replacing what it already holds.
        out += "No verdicts available";
        return;
    }
    for (std::size_t i = 0; i < verdicts.size(); ++i) {
        // The separator goes before each line but the first, so no line feed follows the last.
        if (i > 0) out += '\n';
        out += "t=";
        append_debug_duration(out, verdicts[i].timestamp);
        out += ": ";
        append_debug_value(out, verdicts[i].value, DebugLayout::SingleLine);
    }
}

template <OutputValueType T>
std::string format_verdicts(const MonitorOutput<T>& output) {
    std::string out;
    format_verdicts(output, out);
    return out;
}

#define WEXLA_INSTANTIATE_VERDICTS(T)                                                 \
    template std::vector<Step<T>> collect_verdicts(const MonitorOutput<T>& output);   \
    template void format_verdicts(const MonitorOutput<T>& output, std::string& out); \
    template std::string format_verdicts(const MonitorOutput<T>& output);

// The templates are defined only in this file, so other value types would fail at link time.
WEXLA_INSTANTIATE_VERDICTS(bool)
WEXLA_INSTANTIATE_VERDICTS(double)
WEXLA_INSTANTIATE_VERDICTS(RobustnessInterval)

#undef WEXLA_INSTANTIATE_VERDICTS

}  // namespace wexla
