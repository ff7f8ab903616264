#include "monitor/signal_synchronizer.hpp"

#include <gtest/gtest.h>

#include <utility>

#include "test_support.hpp"

namespace wexla {
namespace {

Step<double> sample(std::string_view signal, double seconds) {
    return {intern_name(signal), 1.0, seconds_to_duration(seconds), Duration::max()};
}

// The intake remembers where its last lookups landed; a move must carry the
// signals' times along and leave nothing of them in the source.
TEST(SignalSynchronizer, MoveTakesTheTimesAlong) {
    SignalSynchronizer source(SignalInterpolation::Linear);
    source.ingest_step(sample("x", 2));
    source.take_pending_step();
    SignalSynchronizer moved(std::move(source));
    EXPECT_EQ(moved.signal_interpolation(), SignalInterpolation::Linear);
    EXPECT_EQ(moved.last_timestamp(intern_name("x")), Duration::from_secs(2));

    source = SignalSynchronizer(SignalInterpolation::ZeroOrderHold);
    source.ingest_step(sample("x", 1));  // a fresh intake: accepted
    EXPECT_TRUE(source.has_pending_step());
    EXPECT_EQ(moved.last_timestamp(intern_name("x")), Duration::from_secs(2));

    testing::internal::CaptureStderr();
    moved.ingest_step(sample("x", 1));
    EXPECT_FALSE(moved.has_pending_step());
    EXPECT_NE(testing::internal::GetCapturedStderr(), "");

    moved = std::move(source);
    EXPECT_EQ(moved.last_timestamp(intern_name("x")), Duration::from_secs(1));
    EXPECT_EQ(source.last_timestamp(intern_name("x")), std::nullopt);
}

}  // namespace
}  // namespace wexla
