#include "monitor/monitor_engine.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/number_text.hpp"
#include "monitor/debug_text.hpp"
#include "monitor/evaluation_buffer.hpp"
#include "monitor/scripted_root.hpp"
#include "test_support.hpp"

namespace wexla {
namespace {

using Rule = ScriptedRoot<double>::Rule;

Step<double> sample(std::string_view signal, double value, double seconds) {
    return {intern_name(signal), value, seconds_to_duration(seconds), Duration::max()};
}

MonitorEngine<double> make_engine(const std::vector<std::pair<std::string, double>>& initial,
                                  std::shared_ptr<RootLog> log, Rule rule = echo_rule,
                                  VariablesContext variables = new_variables_context()) {
    SignalSynchronizer sync(SignalInterpolation::ZeroOrderHold);
    std::optional<Duration> start;
    if (!initial.empty()) {
        InitialValues values;
        for (const auto& [name, value] : initial) values[intern_name(name)] = value;
        sync.set_initial_values(std::move(values));
        start = Duration::zero();
    }
    return MonitorEngine<double>(std::move(sync), start,
                                 std::make_unique<ScriptedRoot<double>>(std::move(log), std::move(rule)),
                                 std::move(variables), Algorithm::Incremental, Semantics::DelayedQuantitative,
                                 /*nesting_depth=*/1);
}

// "x@0ns=1.0 y@500ms=2.0": the synchronised steps of one call, in order.
std::string fed_text(const std::vector<SyncStepResult<double>>& evaluations) {
    std::string out;
    for (const SyncStepResult<double>& e : evaluations) {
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
    for (const SyncStepResult<double>& e : output.evaluations) {
        for (const Step<double>& o : e.outputs) {
            if (!out.empty()) out += ' ';
            append_debug_duration(out, o.timestamp);
        }
    }
    return out;
}

// Reports each step's time and, before it, the time half a second earlier.
void lagging_rule(const Step<double>& step, std::vector<Step<double>>& out) {
    out.push_back(output_step(step.value, step.timestamp));
    out.push_back(output_step(step.value, saturating_sub(step.timestamp, Duration::from_millis(500))));
}

// --- Intake: one table of traces, each call with the steps it feeds ------

struct Call {
    const char* signal;
    double value;
    double seconds;
    const char* fed;  // the synchronised steps of this call
};

struct IntakeCase {
    const char* name;
    std::vector<std::pair<std::string, double>> initial;
    std::vector<Call> calls;
    std::string warnings;  // everything written to standard error, in order
};

std::string warning(const char* signal, const char* at, const char* last) {
    return std::string("Warning: Ignoring step for signal '") + signal + "' at " + at +
           ". Timestamp must be strictly increasing (last: " + last + ").\n";
}

class Intake : public testing::TestWithParam<IntakeCase> {};

TEST_P(Intake, FeedsTheRootInArrivalOrder) {
    const IntakeCase& c = GetParam();
    auto log = std::make_shared<RootLog>();
    MonitorEngine<double> engine = make_engine(c.initial, log);
    testing::internal::CaptureStderr();
    std::vector<std::string> fed;
    for (const Call& call : c.calls) {
        const Step<double> step = sample(call.signal, call.value, call.seconds);
        MonitorOutput<double> out = engine.process_step(step);
        ASSERT_TRUE(out.input.has_value());
        EXPECT_EQ(debug_text(*out.input), debug_text(step));  // kept also when ignored
        fed.push_back(fed_text(out.evaluations));
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.warnings);
    std::vector<std::string> expected;
    for (const Call& call : c.calls) expected.emplace_back(call.fed);
    EXPECT_EQ(fed, expected);
}

// The buffer of the reusing entry, cleared before each call or gathering
// several calls, holds what process_step and process_step_into return: the
// same entries with the same outputs (spare entries with stale outputs never
// show). The lagging rule makes the start-time filter drop outputs.
TEST_P(Intake, ReusingEntryGivesWhatProcessStepGives) {
    const IntakeCase& c = GetParam();
    MonitorEngine<double> plain = make_engine(c.initial, std::make_shared<RootLog>(), lagging_rule);
    MonitorEngine<double> cleared = make_engine(c.initial, std::make_shared<RootLog>(), lagging_rule);
    MonitorEngine<double> gathering = make_engine(c.initial, std::make_shared<RootLog>(), lagging_rule);
    EvaluationBuffer<double> buffer;
    EvaluationBuffer<double> gathered;
    std::vector<SyncStepResult<double>> expected_gathered;
    testing::internal::CaptureStderr();
    for (const Call& call : c.calls) {
        const Step<double> step = sample(call.signal, call.value, call.seconds);
        const MonitorOutput<double> expected = plain.process_step(step);
        buffer.clear();
        cleared.process_step_reusing(step, buffer);
        ASSERT_EQ(buffer.size(), expected.evaluations.size());
        for (std::size_t i = 0; i < buffer.size(); ++i) {
            EXPECT_EQ(debug_text(buffer[i]), debug_text(expected.evaluations[i]));
        }
        gathering.process_step_reusing(step, gathered);
        expected_gathered.insert(expected_gathered.end(), expected.evaluations.begin(), expected.evaluations.end());
    }
    (void)testing::internal::GetCapturedStderr();
    ASSERT_EQ(gathered.size(), expected_gathered.size());
    for (std::size_t i = 0; i < gathered.size(); ++i) {
        EXPECT_EQ(debug_text(gathered.entries()[i]), debug_text(expected_gathered[i]));
    }
}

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
    engine.process_step(sample("x", 3, 0));
    const SignalSynchronizer& sync = engine.synchronizer();
    ASSERT_EQ(sync.pending_initial_values().size(), 1u);

    testing::internal::CaptureStderr();
    MonitorOutput<double> out = engine.process_step(sample("x", 4, 0));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), warning("x", "0ns", "0ns"));
    EXPECT_TRUE(out.evaluations.empty());
    EXPECT_EQ(log->fed.size(), 1u);
    EXPECT_EQ(sync.pending_initial_values().size(), 1u);
    EXPECT_EQ(sync.pending_initial_values().begin()->first.view(), "y");
    EXPECT_EQ(sync.last_timestamp(intern_name("x")), Duration::zero());
    EXPECT_FALSE(sync.has_pending_step());
    EXPECT_EQ(engine.start_time(), Duration::zero());
}

// The intake remembers the entry of the last signal by the name's storage;
// names with the same bytes elsewhere must still be the same signal.
TEST(MonitorEngine, SignalIsKnownByItsBytesNotItsStorage) {
    auto log = std::make_shared<RootLog>();
    MonitorEngine<double> engine = make_engine({}, log);
    static constexpr char kOtherX[] = "x";
    testing::internal::CaptureStderr();
    engine.process_step(sample("x", 1, 1));
    engine.process_step(sample("y", 1, 1));
    engine.process_step({InternedName::from_static(kOtherX), 2, Duration::from_secs(1), Duration::max()});
    engine.process_step({InternedName::from_static(kOtherX), 3, Duration::from_secs(2), Duration::max()});
    engine.process_step(sample("x", 4, 2));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), warning("x", "1s", "1s") + warning("x", "2s", "2s"));
    EXPECT_EQ(log->fed.size(), 3u);
}

// --- Start time --------------------------------------------------------

TEST(MonitorEngine, VerdictsBeforeTheStartTimeAreDropped) {
    auto log = std::make_shared<RootLog>();
    MonitorEngine<double> engine = make_engine({}, log, lagging_rule);
    EXPECT_EQ(engine.start_time(), std::nullopt);
    EXPECT_EQ(output_times(engine.process_step(sample("x", 1, 1))), "1s");
    EXPECT_EQ(engine.start_time(), Duration::from_secs(1));
    EXPECT_EQ(output_times(engine.process_step(sample("x", 1, 1.25))), "1.25s");  // 750ms dropped
    EXPECT_EQ(output_times(engine.process_step(sample("x", 1, 1.5))), "1.5s 1s");  // order kept
    // A later first sample of another signal does not move the start time.
    EXPECT_EQ(output_times(engine.process_step(sample("y", 1, 0.75))), "");
    EXPECT_EQ(engine.start_time(), Duration::from_secs(1));
}

TEST(MonitorEngine, InitialValuesStartAtZero) {
    auto log = std::make_shared<RootLog>();
    MonitorEngine<double> engine = make_engine({{"x", 1}, {"y", 2}}, log, lagging_rule);
    EXPECT_EQ(output_times(engine.process_step(sample("x", 1, 0.75))), "0ns 0ns 0ns 0ns 750ms 250ms");
}

// --- Batches and aborts -------------------------------------------------

TEST(MonitorEngine, EntriesOfSeveralStepsJoinInOneList) {
    auto log = std::make_shared<RootLog>();
    MonitorEngine<double> engine = make_engine({{"x", 1}, {"y", 2}}, log);
    std::vector<SyncStepResult<double>> joined;
    testing::internal::CaptureStderr();
    for (const Step<double>& s : {sample("x", 5, 0), sample("y", 6, 1), sample("y", 7, 1), sample("x", 8, 2)}) {
        engine.process_step_into(s, joined);
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), warning("y", "1s", "1s"));
    EXPECT_EQ(fed_text(joined), "x@0ns=5.0 y@0ns=2.0 y@1s=6.0 x@2s=8.0");
}

TEST(MonitorEngine, AbortInTheRootKeepsTheQueueBehindIt) {
    auto log = std::make_shared<RootLog>();
    auto rule = [](const Step<double>& step, std::vector<Step<double>>& out) {
        out.push_back(output_step(step.value, step.timestamp));
        if (step.value < 0) fatal("Variable 'v' not found in context");
    };
    MonitorEngine<double> engine = make_engine({{"a", -1}, {"b", 2}}, log, rule);
    std::vector<SyncStepResult<double>> evaluations;
    EXPECT_EQ(abort_text([&] { engine.process_step_into(sample("c", 3, 1), evaluations); }),
              "Variable 'v' not found in context");
    EXPECT_TRUE(evaluations.empty());  // the aborted entry is not left behind
    // a@0 is lost; b@0 and c@1 are fed first by the next call.
    EXPECT_EQ(fed_text(engine.process_step(sample("d", 4, 2)).evaluations), "b@0ns=2.0 c@1s=3.0 d@2s=4.0");
}

TEST(MonitorEngine, AbortLeavesNoEntryInTheReusedBuffer) {
    auto rule = [](const Step<double>& step, std::vector<Step<double>>& out) {
        out.push_back(output_step(step.value, step.timestamp));
        if (step.value < 0) fatal("Variable 'v' not found in context");
    };
    MonitorEngine<double> engine = make_engine({{"a", -1}, {"b", 2}}, std::make_shared<RootLog>(), rule);
    EvaluationBuffer<double> buffer;
    engine.process_step_reusing(sample("b", 1, 0), buffer);  // b withdraws its initial value
    ASSERT_EQ(buffer.size(), 1u);
    EXPECT_EQ(abort_text([&] { engine.process_step_reusing(sample("c", 3, 1), buffer); }),
              "Variable 'v' not found in context");
    EXPECT_EQ(buffer.size(), 1u);  // the entry of a@0 is given back
    buffer.clear();
    engine.process_step_reusing(sample("d", 4, 2), buffer);
    ASSERT_EQ(buffer.size(), 2u);
    EXPECT_EQ(debug_text(buffer[0]), debug_text(SyncStepResult<double>{sample("c", 3, 1), {output_step(3.0, Duration::from_secs(1))}}));
    EXPECT_EQ(debug_text(buffer[1]), debug_text(SyncStepResult<double>{sample("d", 4, 2), {output_step(4.0, Duration::from_secs(2))}}));
}

// Standard error closed: the warning cannot be written.
TEST(MonitorEngine, UnwritableWarningAbortsAndChangesNothing) {
    auto log = std::make_shared<RootLog>();
    MonitorEngine<double> engine = make_engine({{"x", 1}, {"y", 2}}, log);
    engine.process_step(sample("x", 3, 0));
    const int saved = ::dup(STDERR_FILENO);
    ASSERT_GE(saved, 0);
    ::close(STDERR_FILENO);
    const std::string text = abort_text([&] { engine.process_step(sample("x", 4, 0)); });
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    EXPECT_EQ(text, "failed to write the ignored-step warning to standard error");
    EXPECT_EQ(engine.synchronizer().pending_initial_values().size(), 1u);
    EXPECT_FALSE(engine.synchronizer().has_pending_step());
    EXPECT_EQ(fed_text(engine.process_step(sample("x", 5, 1)).evaluations), "y@0ns=2.0 x@1s=5.0");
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
        engine.process_step(sample("z", 1, 9));
        engine.reset();
        EXPECT_EQ(engine.start_time(), with_initial ? std::optional(Duration::zero()) : std::nullopt);
        EXPECT_EQ(engine.synchronizer().pending_initial_values(), engine.synchronizer().initial_values());
        EXPECT_EQ(engine.synchronizer().last_timestamp(intern_name("z")), std::nullopt);
        EXPECT_EQ(log->resets, 1);
        const std::string before_reset = testing::internal::GetCapturedStderr();
        testing::internal::CaptureStderr();
        EXPECT_EQ(run_trace(engine), expected);  // earlier times accepted again
        EXPECT_EQ(testing::internal::GetCapturedStderr(), expected_warnings);
        EXPECT_EQ(before_reset, expected_warnings);
        EXPECT_EQ(engine.variables().get("limit"), 2.0);
        EXPECT_TRUE(engine.variables().shares_with(variables));
    }
}

}  // namespace
}  // namespace wexla
