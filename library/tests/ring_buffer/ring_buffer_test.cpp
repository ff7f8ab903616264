/*
 * Tests RingBuffer, a time-ordered buffer of steps whose valid_until values are set from their
 * neighbours. An append closes an open predecessor at the new time. An insertion takes its
 * successor's time and caps its predecessor. An add at an existing timestamp changes only the
 * signal and value. value_at finds the sample holding at a time over a half-open interval. Two
 * prunes drop from the front: by age from the newest sample, or by age while keeping whatever
 * holds at a protected time. Fixed cases pin each rule, a cursor test crosses the storage wrap,
 * and a randomized test compares every operation with Model, a vector that applies the same rules
 * with linear scans.
 */
#include "ring_buffer/ring_buffer.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "core/robustness_interval.hpp"
#include "test_support.hpp"

namespace wexla {
namespace {

// The validity of a sample with no end yet.
constexpr Duration kOpen = Duration::max();
Duration s(std::uint64_t secs) { return Duration::from_secs(secs); }
Duration ms(std::uint64_t millis) { return Duration::from_millis(millis); }

// A sample of signal "x", open-ended unless a validity is given.
Step<double> sample(Duration at, double value = 0.0, Duration valid_until = kOpen) {
    return {intern_name("x"), value, at, valid_until};
}

// (timestamp, valid_until) of every sample, front first.
using Layout = std::vector<std::pair<Duration, Duration>>;
template <typename T>
Layout layout(const RingBuffer<T>& buffer) {
    Layout out;
    for (const Step<T>& st : buffer) out.emplace_back(st.timestamp, st.valid_until);
    return out;
}

// Adds in the listed order, so each add applies its rules to the samples already held.
RingBuffer<double> buffer_of(std::initializer_list<Step<double>> samples) {
    RingBuffer<double> buffer;
    for (const auto& st : samples) buffer.add(st);
    return buffer;
}

// Overwrites the signal and value of the sample at exactly st's timestamp,
// keeping its timestamp and valid_until; false when there is none. What add
// does at an existing timestamp, refused everywhere else.
template <typename T>
bool replace_at_time(RingBuffer<T>& buffer, const Step<T>& st) {
    // A time past the back would make add append, so it is refused here. This also guarantees that
    // lower_bound lands on an existing index, because some sample is at or after the time.
    if (buffer.empty() || st.timestamp > buffer.back().timestamp) return false;
    // lower_bound gives the first index whose timestamp is not below the time. For samples 1 and 3
    // and time 2 that is index 1, whose timestamp 3 differs, so the result is false.
    if (buffer[buffer.lower_bound(st.timestamp)].timestamp != st.timestamp) return false;
    buffer.add(st);
    return true;
}

TEST(RingBufferAdd, FirstSampleKeepsItsOwnValidity) {
    // With no neighbours, the first sample keeps the validity it was given, s(6).
    RingBuffer<double> buffer = buffer_of({sample(s(4), 1.0, s(6))});
    EXPECT_EQ(layout(buffer), (Layout{{s(4), s(6)}}));
    // An append after a back sample that is not open-ended leaves it alone.
    buffer.add(sample(s(9)));
    EXPECT_EQ(layout(buffer), (Layout{{s(4), s(6)}, {s(9), kOpen}}));
}

TEST(RingBufferAdd, AppendsCloseThePreviousSample) {
    // Each append sets the open validity of the previous back to its own timestamp, so 1 ends at 2
    // and 2 ends at 3, while 3 stays open.
    RingBuffer<double> buffer = buffer_of({sample(s(1)), sample(s(2)), sample(s(3))});
    EXPECT_EQ(layout(buffer), (Layout{{s(1), s(2)}, {s(2), s(3)}, {s(3), kOpen}}));
}

TEST(RingBufferAdd, InsertionsTakeTheirSuccessorsTimeAndCutTheirPredecessor) {
    struct Case {
        Duration at;
        Layout expected;
    };
    // At 2, between 1 (until 3) and 3, the new sample ends at 3, and 1 is cut to 2. At 0 there is
    // no predecessor: the new sample ends at 1, and 1 keeps its validity until 3.
    const Case cases[] = {
        {s(2), {{s(1), s(2)}, {s(2), s(3)}, {s(3), kOpen}}},
        {s(0), {{s(0), s(1)}, {s(1), s(3)}, {s(3), kOpen}}},
    };
    for (const auto& c : cases) {
        RingBuffer<double> buffer = buffer_of({sample(s(1)), sample(s(3))});
        buffer.add(sample(c.at, 9.0, s(100)));  // its own validity is not used
        EXPECT_EQ(layout(buffer), c.expected) << debug_duration(c.at);
    }
    // A predecessor already valid for less keeps its shorter validity.
    RingBuffer<double> buffer = buffer_of({sample(s(1), 0.0, s(2)), sample(s(5))});
    // 3 lands between 1 (until 2) and 5: min(2, 3) leaves 1 at 2, and 3 ends at 5.
    buffer.add(sample(s(3)));
    EXPECT_EQ(layout(buffer), (Layout{{s(1), s(2)}, {s(3), s(5)}, {s(5), kOpen}}));
}

TEST(RingBufferAdd, ExistingTimestampChangesOnlySignalAndValue) {
    // Front, middle and back, including a back with a closed validity of 7.
    for (Duration at : {s(1), s(2), s(3)}) {
        RingBuffer<double> buffer = buffer_of({sample(s(1), 1.0), sample(s(2), 2.0), sample(s(3), 3.0, s(7))});
        const Layout before = layout(buffer);
        // The validity s(50) passed in is ignored, as the unchanged layout shows.
        buffer.add({intern_name("y"), 42.0, at, s(50)});
        EXPECT_EQ(layout(buffer), before);
        const Step<double>* replaced = buffer.value_at(at);
        ASSERT_NE(replaced, nullptr);
        EXPECT_EQ(replaced->value, 42.0);
        EXPECT_EQ(replaced->signal.view(), "y");
        buffer.add(*replaced);  // a buffer's own sample, added again, changes nothing
        EXPECT_EQ(layout(buffer), before);
    }
}

TEST(RingBufferReplace, OnlyAnExactTimestampIsReplaced) {
    RingBuffer<double> buffer = buffer_of({sample(s(1), 1.0), sample(s(3), 3.0)});
    // 2 falls between two samples, 4 is after the back and 0 is before the front: none matches
    // exactly.
    EXPECT_FALSE(replace_at_time(buffer, sample(s(2), 9.0)));
    EXPECT_FALSE(replace_at_time(buffer, sample(s(4), 9.0)));
    EXPECT_FALSE(replace_at_time(buffer, sample(s(0), 9.0)));
    // The validity s(1) passed in is ignored, and 3 stays open.
    EXPECT_TRUE(replace_at_time(buffer, sample(s(3), 9.0, s(1))));
    EXPECT_EQ(buffer.back().value, 9.0);
    EXPECT_EQ(layout(buffer), (Layout{{s(1), s(3)}, {s(3), kOpen}}));
    RingBuffer<double> empty;
    EXPECT_FALSE(replace_at_time(empty, sample(s(1))));
}

TEST(RingBufferValueAt, HoldsFromItsTimestampUntilItsValidity) {
    // 1 (until 2), 2 (until 3), 3 (until 4), then a gap.
    const RingBuffer<double> buffer = buffer_of({sample(s(1), 1.0), sample(s(2), 2.0), sample(s(3), 3.0, s(4))});
    struct Case {
        Duration t;
        std::optional<double> value;
    };
    // Validity is half-open: at s(2), sample 1 has ended and sample 2 holds. At s(4), sample 3's
    // validity has just ended, leaving a gap. Before the first sample nothing holds.
    const Case cases[] = {
        {s(0), std::nullopt}, {s(1), 1.0}, {ms(1999), 1.0}, {s(2), 2.0},
        {ms(3500), 3.0},      {s(4), std::nullopt},         {s(10), std::nullopt},
    };
    for (const auto& c : cases) {
        const Step<double>* found = buffer.value_at(c.t);
        EXPECT_EQ(found ? std::optional<double>(found->value) : std::nullopt, c.value) << debug_duration(c.t);
    }
    // An empty buffer finds nothing at any time.
    EXPECT_EQ(RingBuffer<double>().value_at(s(1)), nullptr);
}

struct PruneCase {
    std::string name;
    std::vector<Step<double>> samples;
    Duration keep;
    std::optional<Duration> protect;  // none: prune_older_than(keep)
    std::vector<Duration> remaining;
};

class RingBufferPrune : public testing::TestWithParam<PruneCase> {};

TEST_P(RingBufferPrune, KeepsWhatLaterCallsNeed) {
    const PruneCase& c = GetParam();
    RingBuffer<double> buffer;
    for (const auto& st : c.samples) buffer.add(st);
    // With a protect time, the case runs prune_keeping; without one, it runs
    // prune_older_than(keep).
    if (c.protect) {
        buffer.prune_keeping(c.keep, *c.protect);
    } else {
        buffer.prune_older_than(c.keep);
    }
    std::vector<Duration> remaining;
    for (const auto& st : buffer) remaining.push_back(st.timestamp);
    EXPECT_EQ(remaining, c.remaining);
}

// Following Model, with samples 1, 2, 4 and protect 3, sample 2 holds at 3, so the age widens to 4
// - 2 = 2, the cut is 2, and only 1 goes. With protect 9, the open sample 3 holds, the age stays 0
// and 2 goes. When nothing holds at protect 3, the cut is at 3 itself, unless a larger keep such
// as 4 moves it down to 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, RingBufferPrune,
    testing::Values(
        PruneCase{"OlderThanCutsBelowTheNewestMinusAge", {sample(s(1)), sample(s(2)), sample(s(3)), sample(s(5))}, s(2),
                  {}, {s(3), s(5)}},
        PruneCase{"OlderThanKeepsASampleExactlyAtTheCut", {sample(s(1)), sample(s(3))}, s(2), {}, {s(1), s(3)}},
        PruneCase{"OlderThanWithAgeBeyondTheNewestRemovesNothing", {sample(s(1)), sample(s(3))}, s(7), {},
                  {s(1), s(3)}},
        PruneCase{"OlderThanWithZeroAgeKeepsTheNewest", {sample(s(1)), sample(s(3))}, s(0), {}, {s(3)}},
        PruneCase{"KeepingNothingButTheSampleAtProtect", {sample(s(1)), sample(s(2)), sample(s(3))}, s(0), s(3), {s(3)}},
        PruneCase{"KeepingTheSampleHoldingAtProtect", {sample(s(1)), sample(s(2)), sample(s(4))}, s(0), s(3),
                  {s(2), s(4)}},
        PruneCase{"KeepingTheLastKeepOfTimeBeforeProtect", {sample(s(1)), sample(s(2)), sample(s(4))}, s(3), s(4),
                  {s(1), s(2), s(4)}},
        // 1 holds only until 2; nothing holds at 3, so the cut is at 3 itself.
        PruneCase{"KeepingCutsAtProtectWhenNothingHoldsThere", {sample(s(1), 0.0, s(2)), sample(s(5))}, s(0), s(3),
                  {s(5)}},
        PruneCase{"KeepingSparesByKeepAnExpiredSample", {sample(s(1), 0.0, s(2)), sample(s(5))}, s(4), s(3),
                  {s(1), s(5)}},
        PruneCase{"KeepingWithProtectBeforeEverySample", {sample(s(2)), sample(s(3))}, s(0), s(1), {s(2), s(3)}},
        PruneCase{"KeepingWithProtectAfterTheNewest", {sample(s(2)), sample(s(3))}, s(0), s(9), {s(3)}}),
    [](const testing::TestParamInfo<PruneCase>& param_info) { return param_info.param.name; });

// Both prunes return without change when there is no newest sample to measure from.
TEST(RingBufferQueue, PruningAnEmptyBufferDoesNothing) {
    RingBuffer<double> buffer;
    buffer.prune_older_than(s(1));
    buffer.prune_keeping(s(1), s(1));
    EXPECT_TRUE(buffer.empty());
}

TEST(RingBufferQueue, StorageSurvivesClearAndCopies) {
    RingBuffer<RobustnessInterval> buffer;
    EXPECT_EQ(buffer.capacity(), 0u);  // nothing is allocated before the first sample
    // The value's hi is the timestamp in seconds, which lets later checks tell front from back by
    // value.
    for (std::uint64_t t = 1; t <= 5; ++t) buffer.add({intern_name("x"), {-1.0, double(t)}, s(t), kOpen});
    const std::size_t capacity = buffer.capacity();
    EXPECT_GE(capacity, 5u);
    // The copy keeps the source's storage size, and clearing the source afterwards leaves the
    // copy's five samples intact.
    RingBuffer<RobustnessInterval> copy = buffer;
    EXPECT_EQ(copy.capacity(), capacity);
    EXPECT_EQ(layout(copy), layout(buffer));
    buffer.clear();
    EXPECT_TRUE(buffer.empty());
    EXPECT_EQ(buffer.capacity(), capacity);
    EXPECT_EQ(copy.size(), 5u);
    EXPECT_EQ(copy.front().value.hi, 1.0);
    EXPECT_EQ(copy.back().value.hi, 5.0);
    EXPECT_EQ(copy[2].timestamp, s(3));
    // pop_back removes the newest sample without reopening the validity of the one before it.
    copy.pop_back();
    EXPECT_EQ(copy.back().timestamp, s(4));
    EXPECT_EQ(copy.back().valid_until, s(5));  // the new back keeps its validity
}

// A cursor from every index visits what the iterator visits from there,
// across the wrap of the storage.
TEST(RingBufferCursor, WalksLikeTheIteratorAcrossTheWrap) {
    // Four appends, which the assertions below show fill a storage of four.
    RingBuffer<double> buffer = buffer_of({sample(s(1)), sample(s(2)), sample(s(3)), sample(s(4))});
    buffer.prune_older_than(s(1));  // 1 and 2 leave the front
    // 5 and 6 are appended after 4, with their times as values.
    for (std::uint64_t t : {5, 6}) buffer.add(sample(s(t), static_cast<double>(t)));
    // Full, and its front is no longer the first slot: the back two samples
    // sit before the front in the storage.
    ASSERT_EQ(buffer.size(), 4u);
    ASSERT_EQ(buffer.capacity(), 4u);
    // The range runs up to size inclusive, so a walk that starts at the end cursor and visits
    // nothing is checked too.
    for (std::size_t from = 0; from <= buffer.size(); ++from) {
        SCOPED_TRACE(from);
        std::vector<Duration> walked;
        RingBuffer<double>::Cursor end = buffer.cursor(buffer.size());
        for (RingBuffer<double>::Cursor c = buffer.cursor(from); c != end; c.advance()) walked.push_back(c->timestamp);
        std::vector<Duration> expected;
        for (auto it = buffer.begin() + static_cast<std::ptrdiff_t>(from); it != buffer.end(); ++it) {
            expected.push_back(it->timestamp);
        }
        EXPECT_EQ(walked, expected);
    }
    EXPECT_TRUE(buffer.cursor(buffer.size()).at_end());
    EXPECT_TRUE(RingBuffer<double>().cursor(0).at_end());
    // The cursor at size is the end and is allowed; one past it aborts.
    EXPECT_EQ(abort_text([&] { buffer.cursor(buffer.size() + 1); }), "Out of bounds access");
}

TEST(RingBufferQueue, ImpossiblePositionsAbort) {
    RingBuffer<bool> buffer;
    // Popping an empty buffer aborts rather than doing nothing.
    EXPECT_EQ(abort_text([&] { buffer.pop_back(); }), "Out of bounds access");
    buffer.add({intern_name("x"), true, s(1), kOpen});
    EXPECT_EQ(abort_text([&] { (void)buffer[1]; }), "Out of bounds access");
    EXPECT_EQ(buffer[0].value, true);
}

// --- Cross-check against a plain model ------------------------------------
//
// The model keeps a std::vector and follows the rules literally, with linear
// scans; the ring must agree with it after every operation, while pruning
// and appending move the ring's front around its storage so that searches and
// insertions cross the wrap.

struct Model {
    // Kept sorted by timestamp with no two equal, because add either appends, replaces at an equal
    // time or inserts before the first later sample.
    std::vector<Step<double>> samples;

    // The linear counterpart of lower_bound: the number of samples before time t.
    std::size_t count_before(Duration t) const {
        std::size_t i = 0;
        while (i < samples.size() && samples[i].timestamp < t) ++i;
        return i;
    }
    void add(Step<double> st) {
        if (samples.empty()) {
            samples.push_back(st);
            return;
        }
        if (st.timestamp > samples.back().timestamp) {
            // Only an open validity is closed; a back that already ends keeps its end.
            if (samples.back().valid_until == kOpen) samples.back().valid_until = st.timestamp;
            samples.push_back(st);
            return;
        }
        // The new time is not past the back, so i is a valid index into samples.
        std::size_t i = count_before(st.timestamp);
        if (samples[i].timestamp == st.timestamp) {
            replace_at_time(st);
            return;
        }
        // The predecessor is capped at the new time but never lengthened.
        if (i > 0) samples[i - 1].valid_until = std::min(samples[i - 1].valid_until, st.timestamp);
        // The inserted sample's own validity is replaced by its successor's time.
        st.valid_until = samples[i].timestamp;
        samples.insert(samples.begin() + static_cast<std::ptrdiff_t>(i), st);
    }
    bool replace_at_time(const Step<double>& st) {
        for (auto& held : samples) {
            if (held.timestamp == st.timestamp) {
                held.signal = st.signal;
                held.value = st.value;
                return true;
            }
        }
        return false;
    }
    // The last sample at or before t holds only while t is before its valid_until; a gap after it
    // gives nothing.
    std::optional<Step<double>> value_at(Duration t) const {
        std::optional<Step<double>> last;
        for (const auto& held : samples) {
            if (held.timestamp <= t) last = held;
        }
        if (last && t < last->valid_until) return last;
        return std::nullopt;
    }
    void prune_older_than(Duration max_age) {
        if (samples.empty()) return;
        // Saturating at zero, so an age beyond the newest time removes nothing. The back is never
        // below the cutoff, so the loop below cannot empty the vector.
        Duration cutoff = saturating_sub(samples.back().timestamp, max_age);
        while (samples.front().timestamp < cutoff) samples.erase(samples.begin());
    }
    void prune_keeping(Duration keep, Duration protect) {
        if (samples.empty()) return;
        auto holding = value_at(protect);
        // If nothing holds at protect, the cut may reach protect itself.
        Duration anchor = holding ? holding->timestamp : protect;
        Duration since_anchor = saturating_sub(samples.back().timestamp, anchor);
        // The age is widened just enough to keep the anchor, and a larger keep still wins.
        prune_older_than(std::max(keep, since_anchor));
    }
};

bool same_samples(const RingBuffer<double>& ring, const Model& model) {
    if (ring.size() != model.samples.size()) return false;
    for (std::size_t i = 0; i < ring.size(); ++i) {
        // All four fields must match, including the signal set by replacements.
        const auto &a = ring[i], &b = model.samples[i];
        if (a.timestamp != b.timestamp || a.valid_until != b.valid_until || a.value != b.value || a.signal != b.signal)
            return false;
    }
    return true;
}

TEST(RingBufferModel, AgreesWithAPlainModelAcrossTheWrap) {
    // A fixed seed keeps every round reproducible.
    std::mt19937_64 random(20240607);
    auto pick = [&](std::uint64_t n) { return std::uniform_int_distribution<std::uint64_t>(0, n - 1)(random); };
    const InternedName names[] = {intern_name("a"), intern_name("b")};
    for (int round = 0; round < 150; ++round) {
        RingBuffer<double> ring;
        Model model;
        // Every sample time is a multiple of 250 ms, so lookups can aim exactly at samples or
        // halfway between them.
        std::uint64_t clock = 0;  // in quarter seconds
        for (int op = 0; op < 400; ++op) {
            Duration at = Duration::from_millis(250 * clock);
            // Four in ten operations append, two add out of order, one replaces, one prunes by
            // age, one prunes with a protect time, and two pop the back one time in eight.
            switch (pick(10)) {
                case 0:
                case 1:
                case 2:
                case 3: {  // mostly appends, sometimes with a closed validity
                    clock += 1 + pick(3);
                    Duration t = Duration::from_millis(250 * clock);
                    // One append in five gets a closed validity, ending anywhere from its own time
                    // to three quarters later.
                    Duration until = pick(5) == 0 ? Duration::from_millis(250 * (clock + pick(4))) : kOpen;
                    Step<double> st{names[pick(2)], double(op), t, until};
                    ring.add(st);
                    model.add(st);
                    break;
                }
                case 4:
                case 5: {  // out of order: an insertion or a replacement
                    // Any time from 0 to now, which can hit an existing sample, fall between
                    // samples or fall before the front.
                    Duration t = Duration::from_millis(250 * pick(clock + 1));
                    // A random validity, which insertions and replacements must ignore.
                    Step<double> st{names[pick(2)], double(-op), t, Duration::from_millis(250 * pick(clock + 5))};
                    ring.add(st);
                    model.add(st);
                    break;
                }
                case 6: {
                    // Up to one quarter past now, so some replacements miss and both sides must
                    // return false.
                    Step<double> st{names[pick(2)], 0.5, Duration::from_millis(250 * pick(clock + 2)), kOpen};
                    EXPECT_EQ(replace_at_time(ring, st), model.replace_at_time(st));
                    break;
                }
                case 7: {
                    Duration age = Duration::from_millis(250 * pick(24));
                    ring.prune_older_than(age);
                    model.prune_older_than(age);
                    break;
                }
                case 8: {
                    Duration keep = Duration::from_millis(250 * pick(12));
                    // The protect time is up to 19 quarters before now, saturating at zero.
                    Duration protect = saturating_sub(at, Duration::from_millis(250 * pick(20)));
                    ring.prune_keeping(keep, protect);
                    model.prune_keeping(keep, protect);
                    break;
                }
                default:
                    if (!ring.empty() && pick(8) == 0) {
                        ring.pop_back();
                        model.samples.pop_back();
                    }
                    break;
            }
            ASSERT_TRUE(same_samples(ring, model)) << "round " << round << ", operation " << op;
            // Lookups at, between and around the samples.
            for (int lookup = 0; lookup < 8; ++lookup) {
                std::uint64_t q = pick(clock + 3);
                // Up to two quarters past now, plus 0 or 125 ms, so lookups hit samples, midpoints
                // and times beyond the back.
                Duration t = Duration::from_millis(250 * q + 125 * pick(2));
                const Step<double>* found = ring.value_at(t);
                auto expected = model.value_at(t);
                ASSERT_EQ(found != nullptr, expected.has_value()) << debug_duration(t);
                if (found) {
                    EXPECT_EQ(found->timestamp, expected->timestamp);
                }
                EXPECT_EQ(ring.lower_bound(t), model.count_before(t));
            }
        }
        // Capacities stay powers of two.
        EXPECT_EQ(ring.capacity() & (ring.capacity() - 1), 0u);
    }
}

}  // namespace
}  // namespace wexla
