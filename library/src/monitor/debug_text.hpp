#pragma once

#include <cstdint>
#include <string>

#include "core/robustness_interval.hpp"
#include "core/step.hpp"
#include "monitor/monitor_output.hpp"
#include "monitor/sync_step_result.hpp"
#include "operators/output_value.hpp"

namespace wexla {

// The debug texts of the monitor's records, built from three shapes:
//   record   Name { field: text, field: text }
//   tuple    Name(text, text)          (Some(...) for a present optional)
//   list     [text, text]              ([] when empty; None for an absent optional)
// The multi-line layout puts every field and element on a line of its own,
// four spaces deeper than the line that opened it, each followed by ",":
//   Step {
//       signal: "x",
//       value: true,
//       timestamp: 2s,
//   }
// Empty lists and None stay on one line. Numbers are in the f64 and
// Duration debug forms; a signal name is quoted with escapes.
enum class DebugLayout : std::uint8_t { SingleLine, MultiLine };

// A value as it appears in debug texts and verdict lines: "true"/"false",
// the f64 debug form, or the tuple RobustnessInterval(lo, hi).
void append_debug_value(std::string& out, bool value, DebugLayout layout = DebugLayout::SingleLine);
void append_debug_value(std::string& out, double value, DebugLayout layout = DebugLayout::SingleLine);
void append_debug_value(std::string& out, RobustnessInterval value, DebugLayout layout = DebugLayout::SingleLine);

// RobustnessInterval(lo, hi), both bounds in the f64 debug form.
void robustness_interval_debug(const RobustnessInterval& value, std::string& out,
                               DebugLayout layout = DebugLayout::SingleLine);

// Step { signal: "x", value: 0.5, timestamp: 1.5s } (valid_until not shown).
template <typename T>
void debug_text(const Step<T>& step, std::string& out, DebugLayout layout = DebugLayout::SingleLine);
// SyncStepResult { sync_step: Step {..}, outputs: [Step {..}, ..] }
template <OutputValueType T>
void debug_text(const SyncStepResult<T>& result, std::string& out, DebugLayout layout = DebugLayout::SingleLine);
// MonitorOutput { input: Some(Step {..}) or None, evaluations: [..] }
template <OutputValueType T>
void debug_text(const MonitorOutput<T>& output, std::string& out, DebugLayout layout = DebugLayout::SingleLine);

template <typename R>
std::string debug_text(const R& record, DebugLayout layout = DebugLayout::SingleLine) {
    std::string out;
    debug_text(record, out, layout);
    return out;
}

}  // namespace wexla
