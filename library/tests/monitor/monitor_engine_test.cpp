/*
 * Drives MonitorEngine<double> with a scripted root that logs what it is fed and answers by a
 * rule. The tests then check three things: the steps the signal synchronizer passes on, the
 * outputs left after the start-time filter, and the engine's state afterwards. make_engine builds
 * every engine with zero-order hold, the incremental algorithm and delayed quantitative semantics;
 * only initial values, rule, variables and guard vary. One table of traces runs through three
 * parameterised tests: call by call, from stored batches, and through one restarted output. The
 * other tests cover refused steps and their warnings, aborts in the root or on a closed standard
 * error, and reset.
 */
#include "monitor/monitor_engine.hpp"
#include "monitor/update_guard.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/number_text.hpp"
#include "monitor/debug_text.hpp"
#include "monitor/hand_made_output.hpp"
#include "monitor/scripted_root.hpp"
#include "test_support.hpp"

namespace wexla {
namespace {

using Rule = ScriptedRoot<double>::Rule;

// The fourth field is always Duration::max() here, so samples differ only in name, value and time.
Step<double> sample(std::string_view signal, double value, double seconds) {
    return {intern_name(signal), value, seconds_to_duration(seconds), Duration::max()};
}

// By default the root echoes each step, the variables context is new and the guard is
// default-built.
MonitorEngine<double> make_engine(const std::vector<std::pair<std::string, double>>& initial,
                                  std::shared_ptr<RootLog> log, Rule rule = echo_rule,
                                  VariablesContext variables = new_variables_context(),
                                  UpdateGuard guard = {}) {
    SignalSynchronizer sync(SignalInterpolation::ZeroOrderHold);
    std::optional<Duration> start;
    // With initial values the start time is fixed at zero up front. Without them it stays unset,
    // and the engine takes it from the first sample, as VerdictsBeforeTheStartTimeAreDropped
    // shows.
    if (!initial.empty()) {
        InitialValues values;
        // Keys are interned the same way sample interns the names of later steps.
        for (const auto& [name, value] : initial) values[intern_name(name)] = value;
        sync.set_initial_values(std::move(values));
        start = Duration::zero();
    }
    return MonitorEngine<double>(std::move(sync), start,
                                 std::make_unique<ScriptedRoot<double>>(std::move(log), std::move(rule)),
                                 std::move(variables), Algorithm::Incremental, Semantics::DelayedQuantitative,
                                 /*nesting_depth=*/1, std::move(guard));
}

// "x@0ns=1.0 y@500ms=2.0": the synchronised steps of one call, in order.
std::string fed_text(const MonitorOutput<double>& output) {
    std::string out;
    // There is one entry per synchronised step, so a released initial value shows as its own entry
    // before the step that released it.
    for (const SyncStepResult<double>& e : output.evaluations()) {
        if (!out.empty()) out += ' ';
        out += e.sync_step.signal.view();
        out += '@';
        append_debug_duration(out, e.sync_step.timestamp);
        out += '=';
        append_debug_double(out, e.sync_step.value);
    }
    return out;
}

// "0ns 1s": the output times of one call, over all its entries.
std::string output_times(const MonitorOutput<double>& output) {
    std::string out;
    for (const SyncStepResult<double>& e : output.evaluations()) {
        // Outputs of every entry are joined in entry order, then in the order the rule produced
        // them.
        for (const Step<double>& o : e.outputs) {
            if (!out.empty()) out += ' ';
            append_debug_duration(out, o.timestamp);
        }
    }
    return out;
}

// Reports each step's time and, before it, the time half a second earlier.
void lagging_rule(const Step<double>& step, std::vector<Step<double>>& out) {
    // For a step at 1.25s this gives 1.25s and then 750ms. For a step at 0ns both outputs are at
    // 0ns, as InitialValuesStartAtZero expects.
    out.push_back(output_step(step.value, step.timestamp));
    out.push_back(output_step(step.value, saturating_sub(step.timestamp, Duration::from_millis(500))));
}

// --- Intake: one table of traces, each call with the steps it feeds ------

struct Call {
    const char* signal;
    double value;
    double seconds;
    // An empty string means the step was refused.
    const char* fed;  // the synchronised steps of this call
};

struct IntakeCase {
    const char* name;
    // An empty list leaves the start time unset.
    std::vector<std::pair<std::string, double>> initial;
    std::vector<Call> calls;
    std::string warnings;  // everything written to standard error, in order
};

// This is the exact line the engine writes for a step whose time is not after the last accepted
// time of the same signal. at and last are the debug spellings of the two times, e.g. "250ms" and
// "1s".
std::string warning(const char* signal, const char* at, const char* last) {
    return std::string("Warning: Ignoring step for signal '") + signal + "' at " + at +
           ". Timestamp must be strictly increasing (last: " + last + ").\n";
}

class Intake : public testing::TestWithParam<IntakeCase> {};

TEST_P(Intake, FeedsTheRootInArrivalOrder) {
    const IntakeCase& c = GetParam();
    auto log = std::make_shared<RootLog>();
    MonitorEngine<double> engine = make_engine(c.initial, log);
    // Capture starts before the first call, so the warnings of all calls are compared as one
    // string in order.
    testing::internal::CaptureStderr();
    std::vector<std::string> fed;
    for (const Call& call : c.calls) {
        const Step<double> step = sample(call.signal, call.value, call.seconds);
        MonitorOutput<double> out = engine.process_step(step);
        // Every call reports the step it was given as its input, whether or not the step was
        // refused.
        ASSERT_TRUE(out.input().has_value());
        EXPECT_EQ(debug_text(*out.input()), debug_text(step));  // kept also when ignored
        fed.push_back(fed_text(out));
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.warnings);
    std::vector<std::string> expected;
    for (const Call& call : c.calls) expected.emplace_back(call.fed);
    EXPECT_EQ(fed, expected);
}

// Steps stored in one output beforehand and fed from there, as a batch
// feeds them, give the entries that process_step gives call by call, all
// joined in that output: fed one by one as they are stored, and all at once
// (process_steps) from a store that holds them in reverse. The lagging rule
// makes the start-time filter drop outputs.
TEST_P(Intake, StoredStepsGiveWhatProcessStepGives) {
    const IntakeCase& c = GetParam();
    // Three engines get the same trace: plain gives the per-call reference, and the other two feed
    // from stored steps.
    MonitorEngine<double> plain = make_engine(c.initial, std::make_shared<RootLog>(), lagging_rule);
    MonitorEngine<double> gathering = make_engine(c.initial, std::make_shared<RootLog>(), lagging_rule);
    MonitorEngine<double> all_at_once = make_engine(c.initial, std::make_shared<RootLog>(), lagging_rule);
    MonitorOutput<double> gathered;
    MonitorOutput<double> reversed;
    std::vector<std::string> expected;
    testing::internal::CaptureStderr();
    // The store is filled in reverse, so the first call ends up at the last index.
    for (auto call = c.calls.rbegin(); call != c.calls.rend(); ++call) {
        reversed.steps().add(sample(call->signal, call->value, call->seconds));
    }
    for (const Call& call : c.calls) {
        const Step<double> step = sample(call.signal, call.value, call.seconds);
        const MonitorOutput<double> single = plain.process_step(step);
        for (const SyncStepResult<double>& e : single.evaluations()) expected.push_back(debug_text(e));
        // add returns the index of the stored step, and process_step feeds that index, so the
        // entries accumulate in gathered.
        gathering.process_step(gathered, gathered.steps().add(step));
    }
    const auto count = static_cast<MonitorOutput<double>::Index>(c.calls.size());
    // The index function sends the k-th feed to slot count-1-k, so the reversed store is still fed
    // in call order. With four calls, feed 0 reads slot 3, which holds the first call.
    all_at_once.process_steps(reversed, count, [&](MonitorOutput<double>::Index k) { return count - 1 - k; });
    (void)testing::internal::GetCapturedStderr();
    for (const MonitorOutput<double>* output : {&gathered, &reversed}) {
        std::vector<std::string> joined;
        for (const SyncStepResult<double>& e : output->evaluations()) joined.push_back(debug_text(e));
        EXPECT_EQ(joined, expected);
    }
}

// One output restarted for every call, as the binding refills the result it
// made last, reads as the fresh output of each call.
TEST_P(Intake, RestartedOutputReadsAsAFreshOne) {
    const IntakeCase& c = GetParam();
    MonitorEngine<double> fresh = make_engine(c.initial, std::make_shared<RootLog>(), lagging_rule);
    MonitorEngine<double> restarting = make_engine(c.initial, std::make_shared<RootLog>(), lagging_rule);
    MonitorOutput<double> reused;
    testing::internal::CaptureStderr();
    for (const Call& call : c.calls) {
        const Step<double> step = sample(call.signal, call.value, call.seconds);
        // restart leaves step as the stored step at index 0, which is the index fed next.
        reused.restart(step);
        restarting.process_step(reused, 0);
        // Comparing debug_text covers the whole output, so nothing left over from the previous
        // call may show.
        EXPECT_EQ(debug_text(reused), debug_text(fresh.process_step(step)));
    }
    (void)testing::internal::GetCapturedStderr();
}

// Each case spells out the intake rules. A step is refused unless its time is after the last
// accepted time of its own signal, while other signals may go back in time. Initial values are
// released at 0ns, in byte order of the names, just before the first step after zero. A step at
// zero replaces only its own initial value. In StepAtZeroWithdrawsOnlyItsOwnValue, x@0 replaces
// x=1, y@1s first releases y@0=2, and a second x@0 is refused against 0ns.
INSTANTIATE_TEST_SUITE_P(
    Traces, Intake,
    testing::Values(
        IntakeCase{"RepeatedTimeIsIgnored",
                   {},
                   {{"x", 1, 1, "x@1s=1.0"}, {"x", 2, 1, ""}, {"y", 3, 0.5, "y@500ms=3.0"}, {"x", 4, 0.25, ""}},
                   warning("x", "1s", "1s") + warning("x", "250ms", "1s")},
        IntakeCase{"SignalsInArrivalOrderWhateverTheirTimes",
                   {},
                   {{"x", 1, 5, "x@5s=1.0"}, {"y", 2, 1, "y@1s=2.0"}, {"x", 3, 6, "x@6s=3.0"}, {"y", 4, 2, "y@2s=4.0"}},
                   ""},
        IntakeCase{"InitialValuesBeforeTheFirstNonZeroStep",
                   {{"x", 1}, {"y", 2}},
                   {{"x", 3, 0.5, "x@0ns=1.0 y@0ns=2.0 x@500ms=3.0"}, {"y", 4, 1, "y@1s=4.0"}},
                   ""},
        IntakeCase{"StepAtZeroWithdrawsOnlyItsOwnValue",
                   {{"x", 1}, {"y", 2}},
                   {{"x", 7, 0, "x@0ns=7.0"}, {"y", 8, 1, "y@0ns=2.0 y@1s=8.0"}, {"x", 9, 0, ""}},
                   warning("x", "0ns", "0ns")},
        IntakeCase{"ReleasedValueCountsAsASampleAtZero",
                   {{"x", 1}, {"y", 2}},
                   {{"y", 5, 2, "x@0ns=1.0 y@0ns=2.0 y@2s=5.0"}, {"x", 6, 0, ""}, {"x", 7, 1, "x@1s=7.0"}},
                   warning("x", "0ns", "0ns")},
        IntakeCase{"OtherSignalAtZeroKeepsEveryValuePending",
                   {{"x", 1}, {"y", 2}},
                   {{"z", 3, 0, "z@0ns=3.0"}, {"z", 4, 1, "x@0ns=1.0 y@0ns=2.0 z@1s=4.0"}},
                   ""},
        IntakeCase{"ReleasedInByteOrderOfTheNames",
                   {{"x", 1}, {"ab", 2}, {"Y", 3}, {"a", 4}},
                   {{"q", 5, 1, "Y@0ns=3.0 a@0ns=4.0 ab@0ns=2.0 x@0ns=1.0 q@1s=5.0"}},
                   ""},
        IntakeCase{"ManySignalsEachOnItsOwn",
                   {},
                   {{"a", 1, 1, "a@1s=1.0"}, {"b", 2, 1, "b@1s=2.0"}, {"c", 3, 1, "c@1s=3.0"}, {"d", 4, 1, "d@1s=4.0"},
                    {"e", 5, 1, "e@1s=5.0"}, {"f", 6, 1, "f@1s=6.0"}, {"a", 7, 1, ""}, {"f", 8, 0.5, ""},
                    {"b", 9, 2, "b@2s=9.0"}, {"a", 10, 2, "a@2s=10.0"}, {"b", 11, 1.5, ""}},
                   warning("a", "1s", "1s") + warning("f", "500ms", "1s") + warning("b", "1.5s", "2s")},
        IntakeCase{"IgnoredStepReleasesNothing",
                   {{"x", 1}, {"y", 2}},
                   {{"x", 3, 0, "x@0ns=3.0"}, {"x", 4, 0, ""}, {"y", 5, 0, "y@0ns=5.0"}, {"x", 6, 1, "x@1s=6.0"}},
                   warning("x", "0ns", "0ns")}),
    [](const testing::TestParamInfo<IntakeCase>& param_info) { return std::string(param_info.param.name); });

TEST(MonitorEngine, IgnoredStepChangesNothingElse) {
    auto log = std::make_shared<RootLog>();
    MonitorEngine<double> engine = make_engine({{"x", 1}, {"y", 2}}, log);
    // x@0 replaces x's initial value, which leaves only y pending.
    engine.process_step(sample("x", 3, 0));
    const SignalSynchronizer& sync = engine.synchronizer();
    ASSERT_EQ(sync.pending_initial_values().size(), 1u);

    testing::internal::CaptureStderr();
    MonitorOutput<double> out = engine.process_step(sample("x", 4, 0));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), warning("x", "0ns", "0ns"));
    EXPECT_TRUE(out.evaluations().empty());
    // The root still holds just the x@0 of the first call.
    EXPECT_EQ(log->fed.size(), 1u);
    EXPECT_EQ(sync.pending_initial_values().size(), 1u);
    EXPECT_EQ(sync.pending_initial_values().begin()->first.view(), "y");
    // x's last accepted time stays 0ns, and no step is queued for feeding.
    EXPECT_EQ(sync.last_timestamp(intern_name("x")), Duration::zero());
    EXPECT_FALSE(sync.has_pending_step());
    EXPECT_EQ(engine.start_time(), Duration::zero());
}

// The intake remembers the entry of the last signal by the name's storage;
// names with the same bytes elsewhere must still be the same signal.
TEST(MonitorEngine, SignalIsKnownByItsBytesNotItsStorage) {
    auto log = std::make_shared<RootLog>();
    MonitorEngine<double> engine = make_engine({}, log);
    // A second copy of the bytes "x" in its own static storage.
    static constexpr char kOtherX[] = "x";
    testing::internal::CaptureStderr();
    engine.process_step(sample("x", 1, 1));
    engine.process_step(sample("y", 1, 1));
    // This call follows y and is compared against x's last time of 1s, so it is refused; this is
    // the first warning.
    engine.process_step({InternedName::from_static(kOtherX), 2, Duration::from_secs(1), Duration::max()});
    engine.process_step({InternedName::from_static(kOtherX), 3, Duration::from_secs(2), Duration::max()});
    // The last signal seen is now the kOtherX name, yet the literal x at 2s is still refused
    // against 2s; this is the second warning.
    engine.process_step(sample("x", 4, 2));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), warning("x", "1s", "1s") + warning("x", "2s", "2s"));
    // The root got x@1s, y@1s and the kOtherX step at 2s.
    EXPECT_EQ(log->fed.size(), 3u);
}

// --- Start time --------------------------------------------------------

TEST(MonitorEngine, VerdictsBeforeTheStartTimeAreDropped) {
    auto log = std::make_shared<RootLog>();
    MonitorEngine<double> engine = make_engine({}, log, lagging_rule);
    EXPECT_EQ(engine.start_time(), std::nullopt);
    // The first sample sets the start to 1s, so the lagging output at 500ms is dropped.
    EXPECT_EQ(output_times(engine.process_step(sample("x", 1, 1))), "1s");
    EXPECT_EQ(engine.start_time(), Duration::from_secs(1));
    EXPECT_EQ(output_times(engine.process_step(sample("x", 1, 1.25))), "1.25s");  // 750ms dropped
    // 1s is not before the start time, so it stays, after 1.5s, where the rule put it.
    EXPECT_EQ(output_times(engine.process_step(sample("x", 1, 1.5))), "1.5s 1s");  // order kept
    // A later first sample of another signal does not move the start time.
    EXPECT_EQ(output_times(engine.process_step(sample("y", 1, 0.75))), "");
    EXPECT_EQ(engine.start_time(), Duration::from_secs(1));
}

TEST(MonitorEngine, InitialValuesStartAtZero) {
    auto log = std::make_shared<RootLog>();
    MonitorEngine<double> engine = make_engine({{"x", 1}, {"y", 2}}, log, lagging_rule);
    // x@0 and y@0 are released first, each giving two 0ns outputs. Then x@750ms gives 750ms and
    // 250ms, and 250ms stays because the start is zero.
    EXPECT_EQ(output_times(engine.process_step(sample("x", 1, 0.75))), "0ns 0ns 0ns 0ns 750ms 250ms");
}

// --- Batches and aborts -------------------------------------------------

// The steps are stored first and fed by index, as a batch feeds them.
TEST(MonitorEngine, EntriesOfSeveralStepsJoinInOneOutput) {
    auto log = std::make_shared<RootLog>();
    MonitorEngine<double> engine = make_engine({{"x", 1}, {"y", 2}}, log);
    MonitorOutput<double> joined;
    for (const Step<double>& s : {sample("x", 5, 0), sample("y", 6, 1), sample("y", 7, 1), sample("x", 8, 2)}) {
        joined.steps().add(s);
    }
    testing::internal::CaptureStderr();
    // Feeding by index writes each entry into joined itself.
    for (MonitorOutput<double>::Index i = 0; i < 4; ++i) engine.process_step(joined, i);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), warning("y", "1s", "1s"));
    // x@0 replaces x's initial value. The first y@1s releases y@0=2 before itself, and the second
    // y@1s is refused.
    EXPECT_EQ(fed_text(joined), "x@0ns=5.0 y@0ns=2.0 y@1s=6.0 x@2s=8.0");
}

// The rule pushes the output before aborting on a negative value; the abort tests below show that
// this output is not kept.
Rule abort_on_negative() {
    return [](const Step<double>& step, std::vector<Step<double>>& out) {
        out.push_back(output_step(step.value, step.timestamp));
        if (step.value < 0) fatal("Variable 'v' not found in context");
    };
}

TEST(MonitorEngine, AbortInTheRootKeepsTheQueueBehindIt) {
    auto log = std::make_shared<RootLog>();
    // With UpdateGuard::clearing_nothing the engine does not demand a reset after an abort, unlike
    // the default guard in FailureTheGuardClearedIsRefusedUntilReset.
    MonitorEngine<double> engine = make_engine({{"a", -1}, {"b", 2}}, log, abort_on_negative(), new_variables_context(),
                                               UpdateGuard::clearing_nothing());
    // c@1s first releases a@0=-1 (a sorts before b), and the root aborts on it.
    EXPECT_EQ(abort_text([&] { (void)engine.process_step(sample("c", 3, 1)); }), "Variable 'v' not found in context");
    // a@0 is lost; b@0 and c@1 are fed first by the next call.
    EXPECT_EQ(fed_text(engine.process_step(sample("d", 4, 2))), "b@0ns=2.0 c@1s=3.0 d@2s=4.0");
}

// An output that gathers entries over several calls gets none from the one
// that aborts, and the entries of the steps fed after the abort join it.
TEST(MonitorEngine, AbortLeavesNoEntryInTheGatheringOutput) {
    MonitorEngine<double> engine = make_engine({{"a", -1}, {"b", 2}}, std::make_shared<RootLog>(), abort_on_negative(),
                                               new_variables_context(), UpdateGuard::clearing_nothing());
    MonitorOutput<double> gathered;
    engine.process_step(gathered, gathered.steps().add(sample("b", 1, 0)));  // b withdraws its initial value
    // Only b@0 is here; a's initial value stays pending, because a step at zero releases nothing
    // else.
    ASSERT_EQ(gathered.evaluations().size(), 1u);
    // c@1s releases a@0, which aborts.
    EXPECT_EQ(abort_text([&] { engine.process_step(gathered, gathered.steps().add(sample("c", 3, 1))); }),
              "Variable 'v' not found in context");
    EXPECT_EQ(gathered.evaluations().size(), 1u);  // a@0 left nothing behind
    // The call for d feeds the queued c@1s and then d@2s, so the entries for c and d arrive
    // together.
    engine.process_step(gathered, gathered.steps().add(sample("d", 4, 2)));
    // Expected: b, c and d, each with its echoed output, and nothing for a@0.
    const MonitorOutput<double> expected = hand_made_output<double>(
        std::nullopt, {{sample("b", 1, 0), {output_step(1.0, Duration::zero())}},
                       {sample("c", 3, 1), {output_step(3.0, Duration::from_secs(1))}},
                       {sample("d", 4, 2), {output_step(4.0, Duration::from_secs(2))}}});
    EXPECT_EQ(debug_text(gathered), debug_text(expected));
}

// A root that fails on a sample its guard cleared (memory that could not be
// had part-way through the tree) leaves the engine refusing every update
// until a reset, which brings back the engine the build made.
TEST(MonitorEngine, FailureTheGuardClearedIsRefusedUntilReset) {
    auto log = std::make_shared<RootLog>();
    // The default guard is used here, unlike the two abort tests above.
    MonitorEngine<double> engine =
        make_engine({}, log, abort_on_negative());
    EXPECT_EQ(fed_text(engine.process_step(sample("a", 1, 0))), "a@0ns=1.0");
    // The negative value aborts in the root, and with this guard the engine is then marked as
    // needing a reset.
    EXPECT_EQ(abort_text([&] { (void)engine.process_step(sample("a", -1, 1)); }), "Variable 'v' not found in context");
    EXPECT_TRUE(engine.needs_reset());
    const std::string refused =
        "Monitor cannot take samples until reset(): an earlier update failed part-way through and left its "
        "evaluation state incomplete";
    // Single steps are refused, and so are batches; in neither case does gathered get an entry.
    EXPECT_EQ(abort_text([&] { (void)engine.process_step(sample("a", 2, 2)); }), refused);
    MonitorOutput<double> gathered;
    gathered.steps().add(sample("a", 2, 2));
    EXPECT_EQ(abort_text([&] { engine.process_steps(gathered, 1, [](MonitorOutput<double>::Index k) { return k; }); }),
              refused);
    EXPECT_TRUE(gathered.evaluations().empty());
    engine.reset();
    EXPECT_FALSE(engine.needs_reset());
    // a@0 is taken again, although before the reset it would be refused against a's last time of
    // 0ns.
    EXPECT_EQ(fed_text(engine.process_step(sample("a", 3, 0))), "a@0ns=3.0");
}

// Standard error closed: the warning cannot be written.
TEST(MonitorEngine, UnwritableWarningAbortsAndChangesNothing) {
    auto log = std::make_shared<RootLog>();
    MonitorEngine<double> engine = make_engine({{"x", 1}, {"y", 2}}, log);
    // x@0 leaves y's initial value pending.
    engine.process_step(sample("x", 3, 0));
    // The duplicate keeps standard error so it can be put back after the abort.
    const int saved = ::dup(STDERR_FILENO);
    ASSERT_GE(saved, 0);
    ::close(STDERR_FILENO);
    // A second x@0 is refused, and its warning cannot be written.
    const std::string text = abort_text([&] { engine.process_step(sample("x", 4, 0)); });
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    EXPECT_EQ(text, "failed to write the ignored-step warning to standard error");
    EXPECT_EQ(engine.synchronizer().pending_initial_values().size(), 1u);
    EXPECT_FALSE(engine.synchronizer().has_pending_step());
    // The refused step left no trace: this call releases y@0 and then x@1s.
    EXPECT_EQ(fed_text(engine.process_step(sample("x", 5, 1))), "y@0ns=2.0 x@1s=5.0");
}

// --- Reset ---------------------------------------------------------------

std::vector<std::string> run_trace(MonitorEngine<double>& engine) {
    std::vector<std::string> texts;
    for (const Step<double>& s : {sample("x", 3, 0), sample("y", 4, 0.5), sample("x", 5, 0.5), sample("x", 6, 0.25),
                                  sample("y", 7, 2)}) {
        texts.push_back(debug_text(engine.process_step(s)));
    }
    return texts;
}

TEST(MonitorEngine, ResetRestoresTheBuiltState) {
    for (bool with_initial : {true, false}) {
        SCOPED_TRACE(with_initial);
        std::vector<std::pair<std::string, double>> initial;
        if (with_initial) initial = {{"x", 1}, {"y", 2}};
        VariablesContext variables = new_variables_context();
        // This context is passed to engine only; fresh gets its own new one.
        variables.set("limit", 2);

        auto fresh_log = std::make_shared<RootLog>();
        MonitorEngine<double> fresh = make_engine(initial, fresh_log, lagging_rule);
        auto log = std::make_shared<RootLog>();
        MonitorEngine<double> engine = make_engine(initial, log, lagging_rule, variables);

        testing::internal::CaptureStderr();
        const std::vector<std::string> expected = run_trace(fresh);
        const std::string expected_warnings = testing::internal::GetCapturedStderr();
        testing::internal::CaptureStderr();
        run_trace(engine);
        // z@9s gives z a last time, so the reset has something to forget.
        engine.process_step(sample("z", 1, 9));
        engine.reset();
        EXPECT_EQ(engine.start_time(), with_initial ? std::optional(Duration::zero()) : std::nullopt);
        // After the reset every initial value is pending again.
        EXPECT_EQ(engine.synchronizer().pending_initial_values(), engine.synchronizer().initial_values());
        EXPECT_EQ(engine.synchronizer().last_timestamp(intern_name("z")), std::nullopt);
        // The reset reached the root exactly once.
        EXPECT_EQ(log->resets, 1);
        const std::string before_reset = testing::internal::GetCapturedStderr();
        testing::internal::CaptureStderr();
        EXPECT_EQ(run_trace(engine), expected);  // earlier times accepted again
        EXPECT_EQ(testing::internal::GetCapturedStderr(), expected_warnings);
        // The first run also wrote the same warnings as the fresh engine.
        EXPECT_EQ(before_reset, expected_warnings);
        // The reset keeps the variables context: it still holds limit=2 and is still shared with
        // the caller's context.
        EXPECT_EQ(engine.variables().get("limit"), 2.0);
        EXPECT_TRUE(engine.variables().shares_with(variables));
    }
}

}  // namespace
}  // namespace wexla
