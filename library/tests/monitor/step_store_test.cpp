#include "monitor/step_store.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "monitor/debug_text.hpp"

namespace wexla {
namespace {

// Steps read back as they were added, with valid_until the maximum
// Duration. Every step of one signal shares one name index, and a signal's
// index stays the same once the table is past the size where names are
// looked up by a hash index instead of a scan, also for a copy.
TEST(StepStore, StepsReadBackWithOneIndexPerSignal) {
    StepStore store;
    std::vector<Step<double>> added;
    for (int round = 0; round < 3; ++round) {
        for (int s = 0; s < 20; ++s) {
            const Step<double> step{intern_name("s" + std::to_string(s)), round + s * 0.5,
                                    Duration{static_cast<std::uint64_t>(round), static_cast<std::uint32_t>(s)},
                                    Duration::from_secs(1)};
            EXPECT_EQ(store.add(step), added.size());
            added.push_back(step);
        }
    }
    const StepStore copy = store;
    StepStore grown = store;
    for (const StepStore* s : {static_cast<const StepStore*>(&store), &copy}) {
        ASSERT_EQ(s->size(), added.size());
        for (StepStore::Index i = 0; i < added.size(); ++i) {
            EXPECT_EQ(debug_text((*s)[i]), debug_text(added[i]));
            EXPECT_EQ((*s)[i].valid_until, Duration::max());
            EXPECT_EQ(s->timestamp(i), added[i].timestamp);
            EXPECT_EQ(s->signal_index(i), s->signal_index(i % 20));
        }
    }
    EXPECT_EQ(grown.name_index(intern_name("s7")), store.signal_index(7));
    EXPECT_EQ(grown.name_index(intern_name("new")), 20u);
}

}  // namespace
}  // namespace wexla
