#include "batch_steps.hpp"

#include <algorithm>
#include <numeric>
#include <string_view>

#include "binding/conversions.hpp"
#include "binding/dict_walk.hpp"
#include "binding/fatal_error_exception.hpp"
#include "binding/py_ref.hpp"
#include "binding/python_error.hpp"
#include "core/duration.hpp"

namespace wexla::python {

using namespace wexla::binding;

namespace {

// Room kept between batches: enough for the batches a stream usually sends,
// little enough that one huge batch does not pin its memory for the
// monitor's life.
constexpr std::size_t kKeptSteps = std::size_t{1} << 16;

// The average length of ascending runs below which a batch is sorted rather
// than merged run by run.
constexpr std::size_t kShortestMergedRun = 16;

// The order of two stored steps by timestamp, for the sort and the merge.
auto earlier_in(const StepStore& steps) {
    return [&steps](BatchSteps::Index a, BatchSteps::Index b) { return steps.timestamp(a) < steps.timestamp(b); };
}

constexpr std::string_view kNotABatch =
    "Batch must be a dict of {signal: [(value, timestamp), ..]} or an iterable of (signal, value, timestamp) "
    "tuples";
constexpr std::string_view kNotAStep = "Each step must be a tuple of (signal, value, timestamp)";
constexpr std::string_view kNotADictStep = "Each step must be a (value, timestamp)";
constexpr std::string_view kNotASignalName = "Signal names must be strings";

// Replaces the pending error by a ValueError of the batch's own, unless it is
// the fatal-error exception raised by Python code, which goes on as an abort.
[[noreturn]] void replace_error(std::string_view message) {
    PyObject* fatal_class = existing_fatal_error_exception();
    if (fatal_class != nullptr && PyErr_ExceptionMatches(fatal_class)) throw_pending_error();
    PyErr_Clear();
    raise(PyExc_ValueError, message);
}

// Whether both convert without running Python code.
bool exact_floats(PyObject* value, PyObject* timestamp) {
    return PyFloat_CheckExact(value) && PyFloat_CheckExact(timestamp);
}

// The number of items of an exact list or tuple, known before they are
// read; 0 for any other iterable, which grows the store as it goes.
std::size_t known_size(PyObject* items) {
    // A list's size through its accessor, which a free-threaded interpreter
    // makes an atomic read: another thread may be changing the list.
    if (PyList_CheckExact(items)) return static_cast<std::size_t>(PyList_GET_SIZE(items));
    if (PyTuple_CheckExact(items)) return static_cast<std::size_t>(PyTuple_GET_SIZE(items));
    return 0;
}

// The known sizes of a dict's values together, so that the store is made
// once at its final size instead of growing key by key. Runs no Python
// code, so the dict cannot change meanwhile.
std::size_t known_size_of_values(PyObject* dict) {
    std::size_t total = 0;
    Py_BEGIN_CRITICAL_SECTION(dict);
    Py_ssize_t position = 0;
    PyObject* key = nullptr;
    PyObject* value = nullptr;
    while (PyDict_Next(dict, &position, &key, &value)) total += known_size(value);
    Py_END_CRITICAL_SECTION();
    return total;
}

// Calls visit(item) for each item of an iterable. Exact lists and tuples are
// read in place, as their iterators would read them (a list is looked at
// again at every index, so a change made meanwhile is seen as the list's
// iterator would see it); anything else through the iterator protocol.
// `not_iterable` names the error of an object without an iterator: a
// ValueError text, or null for the interpreter's own.
//
// The item may be held only by a list, which Python code can change: a visit
// that may run Python code holds a reference of its own first.
template <typename Visit>
void for_each_item(PyObject* iterable, const std::string_view* not_iterable, Visit&& visit) {
    if (PyTuple_CheckExact(iterable)) {
        const Py_ssize_t size = PyTuple_GET_SIZE(iterable);
        for (Py_ssize_t i = 0; i < size; ++i) visit(PyTuple_GET_ITEM(iterable, i));
        return;
    }
    if (PyList_CheckExact(iterable)) {
#ifdef Py_GIL_DISABLED
        for (Py_ssize_t i = 0;; ++i) {
            PyRef item = PyRef::steal(PyList_GetItemRef(iterable, i));
            if (!item) {
                if (PyErr_ExceptionMatches(PyExc_IndexError)) {
                    PyErr_Clear();  // the end of the list
                    return;
                }
                throw_pending_error();
            }
            visit(item.get());
        }
#else
        // The interpreter lock keeps the list as it is between the size's
        // read and the item's.
        for (Py_ssize_t i = 0; i < PyList_GET_SIZE(iterable); ++i) visit(PyList_GET_ITEM(iterable, i));
        return;
#endif
    }
    PyRef iterator = PyRef::steal(PyObject_GetIter(iterable));
    if (!iterator) {
        if (not_iterable != nullptr) replace_error(*not_iterable);
        throw_pending_error();
    }
    while (PyRef item = PyRef::steal(PyIter_Next(iterator.get()))) visit(item.get());
    if (PyErr_Occurred()) throw_pending_error();
}

}  // namespace

// Flattened: per step the walk, the tuple's reading and the conversions are
// a few instructions each, and as calls their frames would cost as much.
[[gnu::flatten]] StepStore BatchSteps::collect(PyObject* batch, SignalCache& signals, std::size_t spare) {
    StepStore steps;
    // The ascending runs of the timestamps in collection order, noted as the
    // steps are added, for sorted.
    run_bounds_.assign(1, 0);
    Duration previous = Duration::zero();  // no timestamp is earlier
    // The value and then the timestamp, converted in that order.
    const auto add_step = [&](StepStore::Index signal, PyObject* value, PyObject* timestamp) {
        const double v = to_float(value);
        const Duration time = seconds_to_duration(to_float(timestamp));
        if (time < previous) run_bounds_.push_back(steps.size());
        previous = time;
        steps.add(signal, v, time);
    };
    if (PyDict_Check(batch)) {
        steps.reserve(known_size_of_values(batch) + spare);
        walk_dict(batch, [&](PyObject* key, PyObject* value) {
            InternedName signal;
            try {
                signal = signals.name(key);
            } catch (const PythonError&) {
                replace_error(kNotASignalName);
            }
            const StepStore::Index name = steps.name_index(signal);
            steps.ensure_room(known_size(value));
            for_each_item(value, nullptr, [&](PyObject* item) {
                if (!PyTuple_Check(item) || PyTuple_GET_SIZE(item) != 2) raise(PyExc_ValueError, kNotADictStep);
                PyObject* number = PyTuple_GET_ITEM(item, 0);
                PyObject* timestamp = PyTuple_GET_ITEM(item, 1);
                if (exact_floats(number, timestamp)) return add_step(name, number, timestamp);
                const PyRef held = PyRef::borrow(item);
                add_step(name, number, timestamp);
            });
        });
        return steps;
    }
    steps.reserve(known_size(batch) + spare);
    // The last exact str met as a signal and its index in the store: a run
    // of samples of one signal looks it up once. Held, so that its address
    // names no other object meanwhile.
    PyRef last_signal;
    StepStore::Index last_index = 0;
    for_each_item(batch, &kNotABatch, [&](PyObject* item) {
        if (!PyTuple_Check(item) || PyTuple_GET_SIZE(item) != 3) raise(PyExc_ValueError, kNotAStep);
        PyObject* signal = PyTuple_GET_ITEM(item, 0);
        PyObject* number = PyTuple_GET_ITEM(item, 1);
        PyObject* timestamp = PyTuple_GET_ITEM(item, 2);
        if (signal == last_signal.get() && exact_floats(number, timestamp)) {
            return add_step(last_index, number, timestamp);
        }
        const PyRef held = PyRef::borrow(item);
        // The signal's conversion error passes as it is, without an argument
        // name: the batch is one argument, its elements are not.
        const StepStore::Index index = signal == last_signal.get() ? last_index : steps.name_index(signals.name(signal));
        if (PyUnicode_CheckExact(signal)) {
            last_signal = PyRef::borrow(signal);
            last_index = index;
        }
        add_step(index, number, timestamp);
    });
    return steps;
}

std::span<const BatchSteps::Index> BatchSteps::sorted(const StepStore& steps) {
    const std::size_t n = steps.size();
    if (run_bounds_.size() == 1) return {};
    const std::size_t runs = run_bounds_.size();
    run_bounds_.push_back(n);
    order_.resize(n);
    std::iota(order_.begin(), order_.end(), Index{0});
    // Runs this short are no structure to exploit: a merge pass per halving
    // of their number would cost more than the sort.
    if (runs > n / kShortestMergedRun) {
        std::stable_sort(order_.begin(), order_.end(), earlier_in(steps));
    } else {
        merge_runs(steps);
    }
    return order_;
}

// Merges neighbouring runs pairwise until one is left, each pair in place in
// order_ (std::inplace_merge, through a buffer the length of the shorter of
// the two, which is given back at once). Each merge takes from the earlier
// run on equal timestamps, so the result is the stable order: the same as a
// stable sort of the whole. No second array of the batch's length is made.
void BatchSteps::merge_runs(const StepStore& steps) {
    const auto earlier = earlier_in(steps);
    std::vector<std::size_t>& bounds = run_bounds_;
    const auto at = [this, &bounds](std::size_t k) { return order_.begin() + static_cast<std::ptrdiff_t>(bounds[k]); };
    std::size_t runs = bounds.size() - 1;
    while (runs > 1) {
        std::size_t kept = 0;
        for (std::size_t k = 0; k < runs; k += 2) {
            if (k + 1 < runs) std::inplace_merge(at(k), at(k + 1), at(k + 2), earlier);
            bounds[kept++] = bounds[k];
        }
        bounds[kept] = order_.size();
        bounds.resize(kept + 1);
        runs = kept;
    }
}

std::size_t BatchSteps::expected_outputs(std::size_t steps) const {
    return static_cast<std::size_t>(static_cast<double>(steps) * outputs_per_step_);
}

void BatchSteps::record_outputs(std::size_t steps, std::size_t outputs) {
    if (steps == 0) return;
    // A little over the last ratio, so that a slowly rising one needs no growth.
    const double ratio = static_cast<double>(outputs) / static_cast<double>(steps) * 1.0625;
    outputs_per_step_ = ratio > 1.0 ? ratio : 1.0;
}

void BatchSteps::release() {
    order_.clear();
    if (order_.capacity() > kKeptSteps) order_ = {};
}

}  // namespace wexla::python
