#pragma once

#include <Python.h>

#include <cstddef>
#include <vector>

#include "core/step.hpp"
#include "signal_cache.hpp"

namespace wexla::python {

// The steps of one update_batch, converted in full before any reaches the
// engine, and their order by timestamp. The storage belongs to the monitor
// and is reused by its next batch, so a steady stream of batches allocates
// nothing here; a batch far larger than usual gives its room back when it is
// done.
class BatchSteps {
public:
    // Reads `batch`: a dict {signal: iterable of (value, timestamp)} (or a
    // dict subclass, read through the dict's own storage) or any other
    // iterable of (signal, value, timestamp) tuples. Raises (PythonError) on
    // a malformed batch with nothing kept; aborts (FatalError) on a time that
    // is no Duration or a dict changed while it is read. Only the cache may
    // have gained names either way.
    void collect(PyObject* batch, SignalCache& signals);

    // The collected steps sorted by timestamp, stably: equal timestamps keep
    // their collection order, whatever their signals. Sorted through an
    // array of pointers, so the steps stay where they are; a batch that is in
    // order already is taken as it is.
    const std::vector<const Step<double>*>& sorted();

    std::size_t size() const { return steps_.size(); }

    // Empties the storage, keeping its room unless it grew beyond the
    // usual size of a batch.
    void release();

private:
    void collect_dict(PyObject* batch, SignalCache& signals);
    void collect_iterable(PyObject* batch, SignalCache& signals);

    std::vector<Step<double>> steps_;
    std::vector<const Step<double>*> order_;
};

}  // namespace wexla::python
