/*
 * Writes debug text for steps, sync-step results and monitor outputs, on one line or on many. A
 * Sink carries the output string, the layout and the nesting level. Sequence writes the
 * delimiters, separators and indentation, and Record and Elements use it to write named fields,
 * tuples and lists. Nested values are written by lambdas that receive the inner sink, so each
 * nested level is indented one step deeper than its parent. The public functions wrap the caller's
 * string and layout in a level-zero Sink.
 */
#include "monitor/debug_text.hpp"

#include <optional>
#include <string_view>

#include "core/number_text.hpp"
#include "core/text_escape.hpp"

namespace wexla {
namespace {

// Where a text is written and how deep it sits. A nested text's first line
// follows the text before it directly; only its later lines are indented.
struct Sink {
    std::string& out;
    DebugLayout layout;
    // Top-level calls build the sink as {out, layout}, so they start at level 0.
    int level = 0;

    bool multi() const { return layout == DebugLayout::MultiLine; }
    // The copy keeps the same output string and layout, one level deeper.
    Sink inner() const { return {out, layout, level + 1}; }
    // Four spaces per level: level 2 gives eight spaces.
    void indent(int at) const { out.append(static_cast<std::size_t>(4 * at), ' '); }
};

// The comma-separated body of a record, tuple or list. `open` and `close`
// are the delimiters on their own line ends in the multi-line layout.
class Sequence {
public:
    Sequence(Sink sink, std::string_view open, std::string_view close) : sink_(sink), close_(close) {
        sink_.out += open;
        // In the multi-line layout the opening delimiter ends its line, so the first element
        // starts on a fresh line.
        if (sink_.multi()) sink_.out += '\n';
    }

    // Starts an element; the caller then writes it through `inner()`.
    void next() {
        // Multi-line: each element starts on its own line, one level deeper than the sequence.
        // Single-line: every element except the first is preceded by ", ". first_ only matters in
        // the single-line layout.
        if (sink_.multi()) {
            sink_.indent(sink_.level + 1);
        } else if (!first_) {
            sink_.out += ", ";
        }
        first_ = false;
    }
    void end_element() {
        // The multi-line layout puts a comma after every element, the last one included, then ends
        // the line.
        if (sink_.multi()) sink_.out += ",\n";
    }
    Sink inner() const { return sink_.inner(); }

    void finish() {
        // The closing delimiter is indented to the sequence's own level, lining up with the line
        // that opened it.
        if (sink_.multi()) sink_.indent(sink_.level);
        sink_.out += close_;
    }

private:
    Sink sink_;
    std::string_view close_;
    bool first_ = true;
};

class Record {
public:
    Record(Sink sink, std::string_view name)
        : seq_(named(sink, name), sink.multi() ? " {" : " { ", sink.multi() ? "}" : " }") {}

    template <typename F>
    void field(std::string_view name, F&& write) {
        seq_.next();
        // The field name goes where the element starts, and its value follows on the same line.
        seq_.inner().out.append(name).append(": ");
        // The writer gets the inner sink, so a record nested as a field value indents its own
        // fields one level deeper.
        write(seq_.inner());
        seq_.end_element();
    }
    void finish() { seq_.finish(); }

private:
    static Sink named(Sink sink, std::string_view name) {
        sink.out += name;
        return sink;
    }

    Sequence seq_;
};

// Tuples and lists share one shape: delimiters around elements.
class Elements {
public:
    Elements(Sink sink, std::string_view open, std::string_view close) : seq_(sink, open, close) {}

    template <typename F>
    void element(F&& write) {
        seq_.next();
        write(seq_.inner());
        seq_.end_element();
    }
    void finish() { seq_.finish(); }

private:
    Sequence seq_;
};

void write_value(Sink s, bool value) { s.out += value ? "true" : "false"; }
void write_value(Sink s, double value) { append_debug_double(s.out, value); }
void write_value(Sink s, RobustnessInterval value) {
    s.out += "RobustnessInterval";
    // A tuple: single-line gives RobustnessInterval(lo, hi); multi-line puts each bound on its own
    // indented line.
    Elements t(s, "(", ")");
    t.element([&](Sink e) { append_debug_double(e.out, value.lo); });
    t.element([&](Sink e) { append_debug_double(e.out, value.hi); });
    t.finish();
}

template <typename T>
void write_step(Sink s, const Step<T>& step) {
    Record r(s, "Step");
    // The name is quoted with double quotes, and append_quoted writes any escapes.
    r.field("signal", [&](Sink f) { append_quoted(f.out, step.signal.view(), '"'); });
    r.field("value", [&](Sink f) { write_value(f, step.value); });
    r.field("timestamp", [&](Sink f) { append_debug_duration(f.out, step.timestamp); });
    r.finish();
}

// `items` is a range of records read by value (the output's views).
template <typename Items>
void write_list(Sink s, const Items& items, auto write_item) {
    // An empty list is written as "[]" without opening a Sequence, so it stays on one line in both
    // layouts.
    if (items.empty()) {
        s.out += "[]";
        return;
    }
    Elements l(s, "[", "]");
    for (const auto& item : items) l.element([&](Sink e) { write_item(e, item); });
    l.finish();
}

template <typename T>
void write_sync_step_result(Sink s, const SyncStepResult<T>& result) {
    Record r(s, "SyncStepResult");
    r.field("sync_step", [&](Sink f) { write_step(f, result.sync_step); });
    r.field("outputs", [&](Sink f) { write_list(f, result.outputs, [](Sink e, const Step<T>& o) { write_step(e, o); }); });
    r.finish();
}

template <typename T>
void write_monitor_output(Sink s, const MonitorOutput<T>& output) {
    Record r(s, "MonitorOutput");
    r.field("input", [&](Sink f) {
        // input() is read once into a local and then tested and dereferenced from that copy.
        const std::optional<Step<double>> input = output.input();
        if (!input) {
            // An absent input is written as None; a present one as a one-element tuple Some(Step
            // {..}).
            f.out += "None";
            return;
        }
        f.out += "Some";
        Elements some(f, "(", ")");
        some.element([&](Sink e) { write_step(e, *input); });
        some.finish();
    });
    r.field("evaluations", [&](Sink f) {
        write_list(f, output.evaluations(), [](Sink e, const SyncStepResult<T>& x) { write_sync_step_result(e, x); });
    });
    r.finish();
}

}  // namespace

// Each public entry point starts a level-zero sink with the caller's layout.
void append_debug_value(std::string& out, bool value, DebugLayout layout) { write_value({out, layout}, value); }
void append_debug_value(std::string& out, double value, DebugLayout layout) { write_value({out, layout}, value); }
void append_debug_value(std::string& out, RobustnessInterval value, DebugLayout layout) {
    write_value({out, layout}, value);
}

// Writes the same text as append_debug_value for a RobustnessInterval; only the parameter order
// differs.
void robustness_interval_debug(const RobustnessInterval& value, std::string& out, DebugLayout layout) {
    write_value({out, layout}, value);
}

template <typename T>
void debug_text(const Step<T>& step, std::string& out, DebugLayout layout) {
    write_step({out, layout}, step);
}

template <OutputValueType T>
void debug_text(const SyncStepResult<T>& result, std::string& out, DebugLayout layout) {
    write_sync_step_result({out, layout}, result);
}

template <OutputValueType T>
void debug_text(const MonitorOutput<T>& output, std::string& out, DebugLayout layout) {
    write_monitor_output({out, layout}, output);
}

// Instantiates all three debug_text templates for one output type; the macro is undefined after
// its three uses.
#define WEXLA_INSTANTIATE_DEBUG_TEXT(T)                                                           \
    template void debug_text(const Step<T>& step, std::string& out, DebugLayout layout);           \
    template void debug_text(const SyncStepResult<T>& result, std::string& out, DebugLayout layout); \
    template void debug_text(const MonitorOutput<T>& output, std::string& out, DebugLayout layout);

WEXLA_INSTANTIATE_DEBUG_TEXT(bool)
WEXLA_INSTANTIATE_DEBUG_TEXT(double)
WEXLA_INSTANTIATE_DEBUG_TEXT(RobustnessInterval)

#undef WEXLA_INSTANTIATE_DEBUG_TEXT

}  // namespace wexla
