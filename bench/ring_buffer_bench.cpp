// The ring buffer sits on every operator's hot path: one append per child
// output, one pruning per update, lookups by zero-order hold.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "core/interned_name.hpp"
#include "ring_buffer/ring_buffer.hpp"

namespace wexla {
namespace {

constexpr std::int64_t kSamples = 1'000'000;

Step<double> sample_at(std::int64_t i) {
    return {kOutputSignal, static_cast<double>(i % 97), Duration::from_millis(static_cast<std::uint64_t>(i)),
            Duration::max()};
}

// A fresh buffer per iteration takes kSamples in-order samples one apart
// (1 ms); after each append it drops what is older than the window. The
// window's length in samples is the argument; 0 means no pruning at all.
void BM_AppendAndPruneOlderThan(benchmark::State& state) {
    const std::int64_t window = state.range(0);
    const Duration max_age = Duration::from_millis(static_cast<std::uint64_t>(window));
    for (auto _ : state) {
        RingBuffer<double> buffer;
        for (std::int64_t i = 0; i < kSamples; ++i) {
            buffer.add(sample_at(i));
            if (window != 0) buffer.prune_older_than(max_age);
        }
        benchmark::DoNotOptimize(buffer.size());
    }
    state.SetItemsProcessed(state.iterations() * kSamples);
}
BENCHMARK(BM_AppendAndPruneOlderThan)->Arg(0)->Arg(16)->Arg(1024)->Unit(benchmark::kMillisecond);

// Appends into storage that earlier iterations have grown and touched (clear
// keeps it): the cost of an append itself, without the growth and the first
// touch of fresh pages that dominate the no-pruning case above.
void BM_AppendIntoGrownStorage(benchmark::State& state) {
    RingBuffer<double> buffer;
    for (auto _ : state) {
        buffer.clear();
        for (std::int64_t i = 0; i < kSamples; ++i) buffer.add(sample_at(i));
        benchmark::DoNotOptimize(buffer.size());
    }
    state.SetItemsProcessed(state.iterations() * kSamples);
}
BENCHMARK(BM_AppendIntoGrownStorage)->Unit(benchmark::kMillisecond);

// The pattern of the binary and temporal operators: append, then keep the
// last `depth` and the sample holding at a protect point lagging behind.
void BM_AppendAndPruneKeeping(benchmark::State& state) {
    const std::int64_t depth = state.range(0);
    const Duration keep = Duration::from_millis(static_cast<std::uint64_t>(depth));
    for (auto _ : state) {
        RingBuffer<double> buffer;
        for (std::int64_t i = 0; i < kSamples; ++i) {
            buffer.add(sample_at(i));
            buffer.prune_keeping(keep, Duration::from_millis(static_cast<std::uint64_t>(i > depth ? i - depth : 0)));
        }
        benchmark::DoNotOptimize(buffer.size());
    }
    state.SetItemsProcessed(state.iterations() * kSamples);
}
BENCHMARK(BM_AppendAndPruneKeeping)->Arg(16)->Arg(1024)->Unit(benchmark::kMillisecond);

// A buffer of `size` samples whose front has moved round the ring, so that
// lookups meet both contiguous halves.
RingBuffer<double> wrapped_buffer(std::int64_t size) {
    RingBuffer<double> buffer;
    for (std::int64_t i = 0; i < size + size / 2; ++i) {
        buffer.add(sample_at(i));
        buffer.prune_older_than(Duration::from_millis(static_cast<std::uint64_t>(size - 1)));
    }
    return buffer;
}

// Lookups at random times across the buffer (a bisection each).
void BM_ValueAtRandom(benchmark::State& state) {
    const std::int64_t size = state.range(0);
    const RingBuffer<double> buffer = wrapped_buffer(size);
    const std::uint64_t first = static_cast<std::uint64_t>(size / 2);
    std::mt19937_64 random(7);
    std::vector<Duration> times(4096);
    for (Duration& t : times) {
        const std::uint64_t millis = first + random() % static_cast<std::uint64_t>(size);
        t = Duration::from_nanos(millis * 1'000'000 + random() % 1'000'000);
    }
    std::size_t next = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(buffer.value_at(times[next]));
        next = (next + 1) & (times.size() - 1);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ValueAtRandom)->Arg(1024)->Arg(kSamples);

// Lookups at the newest sample's time, the usual case of an update.
void BM_ValueAtNewest(benchmark::State& state) {
    const RingBuffer<double> buffer = wrapped_buffer(state.range(0));
    const Duration newest = buffer.back().timestamp;
    for (auto _ : state) benchmark::DoNotOptimize(buffer.value_at(newest));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ValueAtNewest)->Arg(kSamples);

}  // namespace
}  // namespace wexla
