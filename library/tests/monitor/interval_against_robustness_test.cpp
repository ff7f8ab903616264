// The interval semantics against the robustness semantics on random formulas
// and streams: two monitors made by the build (RobustnessInterval and
// DelayedQuantitative) take the same samples, and for every time the
// robustness monitor gives a verdict r for:
// - soundness: every interval the interval monitor returned for that time,
//   provisional ones included, contains r (lo <= r <= hi);
// - finality: an interval whose bounds are equal is (r, r);
// - liveness: once every signal the formula reads has a sample at or after
//   t plus the formula's temporal depth, the latest interval for t is
//   (r, r): the inputs decide it, and so does the monitor, in the update
//   that brings the last of those samples. After the stream every signal
//   is sampled once more, much later, at the value it holds (no robustness
//   changes), which brings every time of the stream within that bound. A
//   share of the random formulas nests temporal nodes three and more deep,
//   whose children revise their outputs furthest behind their latest ones.
//
// Only counted: how many latest intervals are not yet (r, r) when r comes
// (the robustness can come before the last signal reaches t plus the
// depth: a window decided early, a signal the verdict does not read), and
// times with a robustness but no interval (about 0.1% of the times of
// interleaved streams): a True or False leaf answers every step, so with
// steps out of time order it restates earlier times, and an Eventually or
// Always does not evaluate such a time again inside a window it has retired
// once the window's start is pruned.
//
// The streams are those of the naive-against-incremental test (on a grid,
// in time order, every signal sampled at 0) and sparse ones (every signal at
// 0, then each at its own times off the grid), without NaN: a NaN sample
// gives a NaN robustness, whose interval (NaN, NaN) is never settled and
// contains nothing. Each is fed a second time with the signals' steps
// interleaved out of time order (each signal's own steps in order; the
// engine takes them in arrival order whatever their times), where a
// robustness, once given, must not change either. The sign of a zero is not
// compared, nor are formulas with an Eventually or Always whose interval
// starts after it ends: the value such a window takes from the one held at
// its start depends on how far the child has reported, which differs
// between the two semantics.
//
// WEXLA_DIFFERENTIAL_ITERATIONS and WEXLA_DIFFERENTIAL_SEED set the number
// of cases and the first seed, as for the naive-against-incremental test.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "core/duration.hpp"
#include "core/formula_definition.hpp"
#include "core/number_text.hpp"
#include "monitor/monitor_builder.hpp"
#include "monitor/random_case.hpp"
#include "monitor/random_formula.hpp"
#include "monitor/random_stream.hpp"
#include "parser/formula_parser.hpp"
#include "test_support.hpp"

namespace wexla {
namespace {

using I = RobustnessInterval;

template <OutputValueType T>
MonitorEngine<T> engine_for(const FormulaDefinition& f, Semantics semantics) {
    MonitorBuilder builder = initialize_signals_to_zero(set_semantics(set_formula({}, clone_formula(f)), semantics));
    auto engine = build<T>(std::move(builder));
    if (!engine) ADD_FAILURE() << "refused: " << engine.error();
    return std::move(*engine);
}

std::string interval_text(I v) { return "(" + debug_double(v.lo) + ", " + debug_double(v.hi) + ")"; }

struct Tally {
    std::size_t checked = 0;       // times with a robustness verdict and at least one interval
    std::size_t intervals = 0;     // intervals checked for soundness
    std::size_t provisional = 0;   // of them, with unequal bounds
    std::size_t without_interval = 0;
    std::size_t unsettled_at_verdict = 0;  // the latest interval not yet (r, r) when r came
    std::size_t unsettled_at_end = 0;      // the latest interval not (r, r) at the end of the stream
    std::size_t unsettled_for_good = 0;    // nor after the continuation
    std::size_t unsettled_when_due = 0;    // nor once every signal had reached t plus the depth
};

// How far every signal a formula reads has been sampled: the earliest of
// their latest sample times (the latest step of any signal for a formula
// that reads none). None before each has a sample.
class SampledUntil {
public:
    explicit SampledUntil(const NameSet& signals) {
        for (const InternedName name : signals) latest_.emplace(std::string(name.view()), std::nullopt);
    }

    void take(const Step<double>& step) {
        any_ = any_ ? std::max(*any_, step.timestamp) : step.timestamp;
        auto at = latest_.find(std::string(step.signal.view()));
        if (at != latest_.end()) at->second = at->second ? std::max(*at->second, step.timestamp) : step.timestamp;
    }

    std::optional<Duration> reached() const {
        if (latest_.empty()) return any_;
        std::optional<Duration> earliest;
        for (const auto& [name, latest] : latest_) {
            if (!latest) return std::nullopt;
            earliest = earliest ? std::min(*earliest, *latest) : *latest;
        }
        return earliest;
    }

private:
    std::map<std::string, std::optional<Duration>> latest_;
    std::optional<Duration> any_;
};

// Every signal of the random streams sampled again, long after the stream's
// end, at the value it holds there (0 when the stream never sampled it): no
// robustness changes, but every Rosi node learns that its inputs held.
std::vector<Step<double>> continuation_of(const std::vector<Step<double>>& stream) {
    std::map<std::string, double> held{{"x", 0.0}, {"y", 0.0}, {"z", 0.0}};
    Duration end = Duration::zero();
    for (const Step<double>& s : stream) {
        held[std::string(s.signal.view())] = s.value;  // each signal's steps come in time order
        end = std::max(end, s.timestamp);
    }
    std::vector<Step<double>> more;
    for (const auto& [name, value] : held) {
        more.push_back({intern_name(name), value, end + Duration::from_secs(100), Duration::max()});
    }
    return more;
}

// One case; the first fault found, or "".
std::string check_case(const FormulaDefinition& f, const std::vector<Step<double>>& stream, Tally& tally) {
    MonitorEngine<I> intervals = engine_for<I>(f, Semantics::RobustnessInterval);
    MonitorEngine<double> robustness = engine_for<double>(f, Semantics::DelayedQuantitative);

    std::map<Duration, std::vector<I>> returned;  // every interval for a time, in order
    std::map<Duration, double> verdicts;
    // The latest interval for t once every signal had a sample at or after
    // t + depth.
    std::map<Duration, I> when_due;
    SampledUntil sampled(intervals.signal_identifiers());
    const Duration depth = intervals.temporal_depth();
    const auto take_due = [&](const Step<double>& step) {
        sampled.take(step);
        const std::optional<Duration> reached = sampled.reached();
        if (!reached) return;
        for (const auto& [t, values] : returned) {
            if (t + depth > *reached) break;
            when_due.emplace(t, values.back());
        }
    };
    const bool comparable = !has_reversed_unary_interval(f);
    std::string fault;
    const auto note = [&](std::string text) {
        if (fault.empty()) fault = std::move(text);
    };

    for (const Step<double>& step : stream) {
        const MonitorOutput<I> intervals_output = intervals.process_step(step);
        for (const SyncStepResult<I>& e : intervals_output.evaluations()) {
            for (const Step<I>& o : e.outputs) returned[o.timestamp].push_back(o.value);
        }
        const MonitorOutput<double> robustness_output = robustness.process_step(step);
        for (const SyncStepResult<double>& e : robustness_output.evaluations()) {
            for (const Step<double>& o : e.outputs) {
                const auto at = verdicts.emplace(o.timestamp, o.value).first;  // the first one given
                const bool same = at->second == o.value || (std::isnan(at->second) && std::isnan(o.value));
                if (comparable && !same) {
                    note("the robustness at " + debug_duration(o.timestamp) + " changed from " +
                         debug_double(at->second) + " to " + debug_double(o.value));
                }
                auto latest = returned.find(o.timestamp);
                if (!comparable || latest == returned.end()) continue;
                const I last = latest->second.back();
                if (!(last.lo == o.value && last.hi == o.value)) ++tally.unsettled_at_verdict;
            }
        }
        take_due(step);
    }
    if (!comparable) return fault;
    std::map<Duration, I> at_end;
    for (const auto& [t, values] : returned) at_end.emplace(t, values.back());
    for (const Step<double>& step : continuation_of(stream)) {
        const MonitorOutput<I> intervals_output = intervals.process_step(step);
        for (const SyncStepResult<I>& e : intervals_output.evaluations()) {
            for (const Step<I>& o : e.outputs) returned[o.timestamp].push_back(o.value);
        }
        robustness.process_step(step);
        take_due(step);
    }
    for (const auto& [t, r] : verdicts) {
        auto found = returned.find(t);
        if (found == returned.end()) {
            ++tally.without_interval;
            continue;
        }
        ++tally.checked;
        // A NaN robustness has no settled interval to reach.
        const auto is_r = [r](I v) { return std::isnan(r) || (v.lo == r && v.hi == r); };
        if (!is_r(at_end.at(t))) ++tally.unsettled_at_end;
        if (!is_r(found->second.back())) ++tally.unsettled_for_good;
        if (const auto due = when_due.find(t); due != when_due.end() && !is_r(due->second)) {
            ++tally.unsettled_when_due;
            note("not settled at " + debug_duration(t) + " once every signal was sampled at " +
                 debug_duration(t + depth) + " or later: " + interval_text(due->second) + ", the robustness " +
                 debug_double(r));
        }
        for (const I v : found->second) {
            ++tally.intervals;
            if (v.lo != v.hi) ++tally.provisional;
            if (!(v.lo <= r && r <= v.hi)) {
                note("unsound at " + debug_duration(t) + ": " + interval_text(v) + " does not contain " +
                     debug_double(r));
            }
            if (v.lo == v.hi && v.lo != r) {
                note("settled at " + debug_duration(t) + " as " + interval_text(v) + ", the robustness " +
                     debug_double(r));
            }
        }
    }
    return fault;
}

// "x@0=1 y@0.5=-2": signal, seconds and value of each step, in order.
std::vector<Step<double>> stream_of(const std::string& text) {
    std::vector<Step<double>> stream;
    std::istringstream in(text);
    std::string item;
    while (in >> item) {
        const std::size_t at = item.find('@');
        const std::size_t eq = item.find('=');
        stream.push_back({intern_name(item.substr(0, at)), std::stod(item.substr(eq + 1)),
                          seconds_to_duration(std::stod(item.substr(at + 1, eq - at - 1))), Duration::max()});
    }
    return stream;
}

// Cases the random run once failed on, each the first of its kind.
TEST(IntervalsAgainstRobustness, CasesFoundByTheRandomRun) {
    struct Found {
        const char* formula;
        const char* stream;
    };
    const Found cases[] = {
        // A provisional child output popped the samples before it out of
        // the Always cache; returned again, they rescheduled a retired time.
        {"G[0.25, 0.5](((y > 0) || false) U[0, 0.25] (G[0, 0.25](true)))",
         "y@0=-2.3645191240722596 x@0=0.5 z@0=-2 x@0.25=0 z@0.25=1.5 y@0.25=-1 z@0.5=1 y@0.5=2 x@0.5=1 "
         "z@0.75=0 y@0.75=-1.6222014988231255 x@0.75=-1.24642899821851"},
        // An incomplete Until window widened with phi's running value after
        // its fall, beyond where psi stopped being known.
        {"(!(G[0, 0](z > -1))) U[1, 4] (((y < 0.5) && true) U[2, 3] (true || false))",
         "z@0=0.5 x@0=1.5 y@0=-2 z@1=-1 x@1=0.8650990794726425 y@2=-1 y@3=1.4137925456541094 x@3=-0.5 "
         "z@3=-2.302839465507534 x@4=1.5 y@4=-2 z@5=-0.5 y@5=0.3017799220019266 y@6=-0.5 "
         "x@6=-0.6245466451566561 z@6=2.7560677531148983 x@7=2 z@8=-2 x@8=0.5 y@8=2"},
        // An Until's held value taken as final before its window end.
        {"((F[0, 1](z < -1)) -> ((y < 2) U[0, 2] (x > 0))) || (F[0, 0](!(z < 0)))",
         "z@0=-2 y@0=-2 x@0=0.5 z@1=-1 z@2=-1 x@2=0 y@3=1.5 x@4=-0.4176513904252621 z@5=-1 y@6=1 x@6=-2 "
         "z@6=-1 y@7=-2.9676627692582604 z@7=3 x@7=2 x@8=-2.1373643386507264 z@8=1.5 y@8=2.7203538207915967"},
        // An Until whose outputs ran ahead of a lagging psi.
        {"G[1, 1]((z > 2) U[0, 4] ((x > 0) -> (y < 0)))",
         "y@0=1 x@0=0.5 z@0=2 x@1=2.0383391130351587 z@2=0.5 y@2=0.6301215087476164 x@2=0 z@3=-2 y@4=2 "
         "x@4=-1 z@4=0.5 y@5=2 x@5=0 x@6=0.5 z@6=0 x@7=0.5 z@7=-2.0963926660781107 z@8=-1.4827708844061132 "
         "y@8=1.5"},
        // An Until that took psi's held value as final up to psi's latest
        // time, while psi had settled less far and later inserted a time.
        {"((x > 0.5) U[0.25, 0.75] (G[0.5, 0.75](x > 0.5))) U[0, 0] (z < 0)",
         "z@0=0 x@0=3 y@0=0.619423426702375 y@0.25=-2.81715125164643 z@0.25=-2 x@0.5=-0.5 "
         "y@0.5=-1.5969407742404227 y@0.75=0 x@0.75=-1 z@0.75=-2 y@1=-0.7253028900856284 x@1=1.5 "
         "x@1.25=-0.517332554399101 z@1.5=-0.47466746289253914 y@1.5=1.5 x@1.75=2.7881287844127396 y@1.75=3 "
         "z@2=1.5 y@2.25=1.2488586051780484 z@2.25=-2 x@2.25=-1 x@2.5=-0.6880762904561877"},
        // An Or output settled by its absorbing left operand made Always
        // retire a window before the Or had reported every time in it.
        {"G[1, 3](((z < 0) -> (z > 0.5)) || (G[0, 2](x < 0.5)))",
         "x@0=-1 y@0=3 z@0=-1 x@1=-2 x@2=-2 y@2=-0.3047831972127417 x@3=-1.5704715668095752 "
         "z@3=-1.324194950161818 y@4=0.5 x@5=1 y@5=0.8547560716442808 z@5=1.5 x@6=1.5 z@6=0 "
         "y@6=1.6068188790121 x@7=2"},
        // Steps of x and y interleaved out of time order.
        {"G[0.5, 0.5]((x < 2) U[1.5, 2] (y > 0.5)) || G[1, 2](x > 1)",
         "x@0=0 y@0=2 y@1=2 x@0.5=0.5 y@2=0.5 x@1=0.5 x@1.25=0.5 y@2.5=2 x@2.25=0 x@2.75=0 x@3.25=0.5 "
         "x@3.75=1 y@3.5=0.5 y@4=0.5 y@4.5=2 y@5=-1"},
        // The Eventually pruned the sample holding at 4 s after retiring the
        // times before; the Until then returned 6 s, which scheduled 4 s.
        {"F[0, 2](((y > -1) U[0, 2] (y < 0.5)) || (!(y < -1)))", "y@2.5=1.5 y@4.5=-0.5 y@7.5=3 y@8=-0.5"},
        // The Eventually kept the lower bound of the Until's value held at
        // 0.25 s, while phi could still fall at 0.5 s = 0.25 s + start.
        {"F[0, 0.25]((G[0, 0.25](z < 0.5)) U[0.25, 0.25] ((true) || (y < 1)))",
         "z@0.625=-0.5 y@0.75=0 z@0.75=1.4491471987504294 z@3.25=2.227007076313572"},
        // True answered y at 0.625 s after x at 1 s; the outer Eventually
        // scheduled its retired 0.375 s again and read its pruned cache.
        {"F[0, 0.25]((F[0, 0.25](true)) && (x > 1))", "x@0.375=-0.5 x@0.5=-1 x@1=-0.6415264342019231 y@0.625=-2"},
        // The Eventually retired 0.5 s to 1 s, then 0 s to 0.5 s again after
        // a revision, which moved its last final time back to 0.5 s; the Or
        // below returned 1 s once more, and the Eventually took 0.75 s for a
        // time never retired and read it from a cache pruned past 0.75 s.
        {"F[0, 0.25]((x < 0) -> ((y < 0.5) U[0.75, 0.75] (x < 0)))",
         "y@0=-2 x@0=-1.1301112225157934 z@0=-1 y@0.25=2 x@0.25=-1 x@0.5=-0.5 y@0.5=3 x@0.75=0.5 "
         "y@0.75=-1.0821624799788154 x@1=-0.5 y@1=2 y@1.25=0 z@1.25=-0.5 x@1.25=1.5 x@1.5=2.923481252396365 "
         "x@1.75=0.5 z@2=2 x@2=1.7271050089244984 y@2=-0.1510510322246419 x@2.25=1 z@2.25=-2.7217578269929317 "
         "y@2.25=0 y@2.5=1 z@2.5=-2 x@2.5=3"},
    };
    Tally tally;
    for (const Found& c : cases) {
        auto f = parse_formula_text(c.formula);
        ASSERT_TRUE(f.has_value()) << c.formula;
        EXPECT_EQ(check_case(*f, stream_of(c.stream), tally), "") << c.formula;
    }
    EXPECT_GT(tally.provisional, 0u);
}

// Times that stayed provisional for good, each the first of its kind; the
// last also by the end of its stream.
TEST(IntervalsAgainstRobustness, TimesTheRandomRunLeftUnsettled) {
    struct Found {
        const char* formula;
        const char* stream;
        bool settled_by_the_end;
    };
    const Found cases[] = {
        // The outer Eventually took time 0 as complete before its child had
        // reached the child's delays (the frontier saturated at 0).
        {"F[0, 0](F[1, 2](y > 0))", "y@0=-0.5 y@10=-0.5", false},
        // The Or pruned the right operand's sample at 1.25 s while the Until
        // on its left still revised that time; the revision found no partner.
        {"(!((y < 2) U[0, 0] (z > 0))) || (y < 1)", "y@1.25=1.5 y@1.5=-2.5284897652298253 z@2=1", false},
        // The outer Always took its child as settled at 0 before the child
        // had settled anything there, and retired time 0 provisional.
        {"G[0, 0](G[0, 2](F[0, 2](y > 0.5)))", "y@0=1.5 y@2=0 y@15=-2", false},
        // The same in an Until with a window of one instant.
        {"((y < 1) -> (y < 0.5)) U[0, 0] (F[1, 2](G[0, 1](x > 1)))", "x@2=1.9386974264728432 x@5=-2", false},
        // A window of one instant over a settled child sample there.
        {"F[1, 1]((x < 0) U[1, 3] (x < 0))", "x@0=-1 x@4=1.5", true},
        // Nested windows: G[0, 2](F[0, 1](...)) revises its outputs up to
        // 3 s behind its latest one.
        {"G[0, 1]((x > 0) || (G[0, 2](F[0, 1](y < 1))))", "x@0=-1 y@1=0 x@3=2 y@3.5=0 y@4=2 x@5=-1 y@6=1", false},
        // An Always over an Until whose psi lagged behind phi: the Always
        // revised 0.5 s further back than its depth; the Or had pruned it.
        {"(G[0, 0.5]((y > 1) U[0, 0.75] (x > 0.5))) || (y > 2)",
         "x@1=-2.0412561499018027 x@1.5=-1 y@2=1.5 z@2=0 x@2.75=-0.5", false},
    };
    for (const Found& c : cases) {
        auto f = parse_formula_text(c.formula);
        ASSERT_TRUE(f.has_value()) << c.formula;
        Tally tally;
        EXPECT_EQ(check_case(*f, stream_of(c.stream), tally), "") << c.formula;
        EXPECT_GT(tally.checked, 0u) << c.formula;
        EXPECT_EQ(tally.unsettled_for_good, 0u) << c.formula;
        if (c.settled_by_the_end) {
            EXPECT_EQ(tally.unsettled_at_end, 0u) << c.formula;
        }
    }
}

// An Until over an Until: the inner one had settled its output at 11.75 s,
// then returned nothing before 23.25 s, and the outer one took it as final
// only up to 11.75 s, its latest settled output, although the inputs had
// decided it up to 23.25 s (26.25 s less its depth). Its times 10.5 s to
// 11.75 s, whose windows read the inner one at 12 s to 13.25 s, stayed
// (-inf, -0.5) until samples past 30 s came.
TEST(IntervalsAgainstRobustness, NestedUntilSettlesOnceTheInputsPassItsDepth) {
    const char* formula =
        "((G[0.5, 2](x < 0)) U[1, 1] (!((y > 0.5) -> (x < 0.5)))) U[1.5, 1.5] "
        "(F[0.5, 1.5](((y > 1) && (y < 2)) -> (x > 0)))";
    const std::vector<Step<double>> stream = stream_of(
        "x@0=1 y@0=0.5 y@0.25=1 x@0.5=0.5 x@1=-1 x@1.25=0.5 y@1.25=2 x@1.5=1 y@2.25=2 x@2.5=1 y@2.75=-1 "
        "y@3.25=-1 x@3.5=1 x@3.75=2 x@4.25=0.5 y@4.25=2 x@4.5=2 x@4.75=0.5 y@4.75=2 y@5.25=0 x@5.75=-1 "
        "x@6.25=0.5 y@6.25=0.5 y@6.5=0.5 x@6.75=0 x@7.25=1 y@7.5=-1 y@7.75=-1 x@8.25=1 y@8.25=1 x@8.5=-1 "
        "x@8.75=0 y@8.75=0 x@9.75=-1 y@9.75=2 y@10.25=-1 y@10.5=0 x@10.75=0 y@11.5=0.5 y@11.75=2 x@26.25=0 "
        "y@26.25=0");
    auto f = parse_formula_text(formula);
    ASSERT_TRUE(f.has_value());

    MonitorEngine<I> intervals = engine_for<I>(*f, Semantics::RobustnessInterval);
    ASSERT_EQ(intervals.temporal_depth(), Duration::from_millis(4500));
    std::map<Duration, I> latest;
    for (const Step<double>& step : stream) {
        const MonitorOutput<I> output = intervals.process_step(step);
        for (const SyncStepResult<I>& e : output.evaluations()) {
            for (const Step<I>& o : e.outputs) latest.insert_or_assign(o.timestamp, o.value);
        }
    }
    for (const int ms : {10500, 10750, 11000, 11250, 11500, 11750}) {
        const auto at = latest.find(Duration::from_millis(ms));
        ASSERT_NE(at, latest.end()) << ms << " ms";
        EXPECT_EQ(interval_text(at->second), "(-0.5, -0.5)") << ms << " ms";
    }

    // And every time up to 21.75 s agrees with the robustness.
    Tally tally;
    EXPECT_EQ(check_case(*f, stream, tally), "");
    EXPECT_GT(tally.checked, 40u);
    EXPECT_EQ(tally.unsettled_when_due, 0u);
}

TEST(IntervalsAgainstRobustness, RandomFormulasGiveSoundIntervalsThatSettleOnTheRobustness) {
    const auto [iterations, first_seed] = random_run_length();
    Tally tally;
    std::uint64_t nested = 0;  // formulas with temporal nodes three deep
    for (std::uint64_t i = 0; i < iterations; ++i) {
        RandomCase c = random_case(first_seed + i);
        if (temporal_nesting(c.formula) >= 3) ++nested;
        // Same-time, staggered and sparse streams.
        for (int shape = 0; shape < 3; ++shape) {
            const std::vector<Step<double>> in_order =
                shape < 2 ? random_stream(c.rng, c.options.signals, c.options.unit, shape == 1, false)
                          : random_sparse_stream(c.rng, c.options.signals, c.options.unit);
            for (const std::vector<Step<double>>& stream : {in_order, interleaved(c.rng, in_order)}) {
                const std::string fault = check_case(c.formula, stream, tally);
                ASSERT_EQ(fault, "") << "seed " << c.seed << "\n  formula: " << formula_text(c.formula)
                                     << "\n  stream:" << stream_text(stream);
            }
        }
    }
    // Guards against a generator that stops producing comparable cases.
    EXPECT_GT(tally.checked, iterations * 2);
    EXPECT_GT(tally.provisional, iterations);
    EXPECT_GT(nested, iterations / 20);
    EXPECT_EQ(tally.unsettled_for_good, 0u);
    EXPECT_EQ(tally.unsettled_when_due, 0u);
    std::printf("times checked %zu, intervals %zu (provisional %zu), times without an interval %zu, "
                "not settled when the robustness came %zu, nor at the end of the stream %zu, "
                "nor after more samples %zu, nor once every signal passed the time plus the depth %zu\n",
                tally.checked, tally.intervals, tally.provisional, tally.without_interval,
                tally.unsettled_at_verdict, tally.unsettled_at_end, tally.unsettled_for_good,
                tally.unsettled_when_due);
}

}  // namespace
}  // namespace wexla
