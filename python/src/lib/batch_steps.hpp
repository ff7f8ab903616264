#pragma once

#include <Python.h>

#include <cstddef>
#include <span>
#include <vector>

#include "monitor/step_store.hpp"
#include "signal_cache.hpp"

namespace wexla::python {

// The steps of one update_batch, converted in full before any reaches the
// engine, and their order by timestamp. The converted steps go into a
// StepStore that the batch's output then keeps; the order is scratch
// storage of the monitor, reused by its next batch, and a batch far larger
// than usual gives its room back when it is done.
class BatchSteps {
public:
    using Index = StepStore::Index;

    // Reads `batch`: a dict {signal: iterable of (value, timestamp)} (or a
    // dict subclass, read through the dict's own storage) or any other
    // iterable of (signal, value, timestamp) tuples. Raises (PythonError) on
    // a malformed batch with nothing kept; aborts (FatalError) on a time that
    // is no Duration or a dict changed while it is read. Only the cache may
    // have gained names either way. The store has room for `spare` more
    // steps, which the engine adds while it feeds them.
    StepStore collect(PyObject* batch, SignalCache& signals, std::size_t spare);

    // The indices of the steps that collect made last (whose ascending runs
    // it noted) sorted by timestamp, stably: equal timestamps keep their
    // collection order, whatever their signals. The steps stay where they
    // are. Empty when they are in order already (no index array is made
    // then); a batch of a few ascending runs (a dict of interleaving signals:
    // one run per signal) is merged run by run; anything else is sorted.
    // Valid until the next call.
    std::span<const Index> sorted(const StepStore& steps);

    // Room to reserve for the outputs of a batch of `steps`: one per step,
    // or as many per step as the monitor's previous batch gave, when more.
    // Under Rosi a step gives one output per time still open, so reserving
    // by the last batch spares a stream of batches the growth of a large
    // output block and the fresh memory each growth takes.
    std::size_t expected_outputs(std::size_t steps) const;
    void record_outputs(std::size_t steps, std::size_t outputs);

    // Empties the scratch storage, keeping its room unless it grew beyond
    // the usual size of a batch.
    void release();

private:
    void merge_runs(const StepStore& steps);

    std::vector<Index> order_;
    // The first index of each ascending run, then the number of steps.
    std::vector<std::size_t> run_bounds_;
    double outputs_per_step_ = 1.0;
};

}  // namespace wexla::python
