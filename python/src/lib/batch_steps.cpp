#include "batch_steps.hpp"

#include <algorithm>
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

Step<double> make_step(InternedName signal, PyObject* value, PyObject* timestamp) {
    const double v = to_float(value);
    const double seconds = to_float(timestamp);
    return {signal, v, seconds_to_duration(seconds), Duration::max()};
}

// Calls visit(item) for each item of an iterable, with a reference held for
// the call. Exact lists and tuples are read in place, as their iterators
// would read them (a list is looked at again at every index, so a change
// made meanwhile is seen as the list's iterator would see it); anything else
// through the iterator protocol. `not_iterable` names the error of an object
// without an iterator: a ValueError text, or null for the interpreter's own.
template <typename Visit>
void for_each_item(PyObject* iterable, const std::string_view* not_iterable, Visit&& visit) {
    if (PyTuple_CheckExact(iterable)) {
        const Py_ssize_t size = PyTuple_GET_SIZE(iterable);
        for (Py_ssize_t i = 0; i < size; ++i) visit(PyTuple_GET_ITEM(iterable, i));
        return;
    }
    if (PyList_CheckExact(iterable)) {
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

void BatchSteps::collect(PyObject* batch, SignalCache& signals) {
    steps_.clear();
    try {
        if (PyDict_Check(batch)) {
            collect_dict(batch, signals);
        } else {
            collect_iterable(batch, signals);
        }
    } catch (...) {
        release();
        throw;
    }
}

void BatchSteps::collect_dict(PyObject* batch, SignalCache& signals) {
    walk_dict(batch, [&](PyObject* key, PyObject* value) {
        InternedName signal;
        try {
            signal = signals.name(key);
        } catch (const PythonError&) {
            replace_error(kNotASignalName);
        }
        for_each_item(value, nullptr, [&](PyObject* item) {
            if (!PyTuple_Check(item) || PyTuple_GET_SIZE(item) != 2) raise(PyExc_ValueError, kNotADictStep);
            steps_.push_back(make_step(signal, PyTuple_GET_ITEM(item, 0), PyTuple_GET_ITEM(item, 1)));
        });
    });
}

void BatchSteps::collect_iterable(PyObject* batch, SignalCache& signals) {
    if (PyList_CheckExact(batch) || PyTuple_CheckExact(batch)) steps_.reserve(static_cast<std::size_t>(Py_SIZE(batch)));
    for_each_item(batch, &kNotABatch, [&](PyObject* item) {
        if (!PyTuple_Check(item) || PyTuple_GET_SIZE(item) != 3) raise(PyExc_ValueError, kNotAStep);
        // The signal's conversion error passes as it is, without an argument
        // name: the batch is one argument, its elements are not.
        const InternedName signal = signals.name(PyTuple_GET_ITEM(item, 0));
        steps_.push_back(make_step(signal, PyTuple_GET_ITEM(item, 1), PyTuple_GET_ITEM(item, 2)));
    });
}

const std::vector<const Step<double>*>& BatchSteps::sorted() {
    order_.clear();
    order_.reserve(steps_.size());
    for (const Step<double>& step : steps_) order_.push_back(&step);
    const auto earlier = [](const Step<double>* a, const Step<double>* b) { return a->timestamp < b->timestamp; };
    if (!std::is_sorted(order_.begin(), order_.end(), earlier)) {
        std::stable_sort(order_.begin(), order_.end(), earlier);
    }
    return order_;
}

void BatchSteps::release() {
    steps_.clear();
    order_.clear();
    if (steps_.capacity() > kKeptSteps) {
        steps_ = {};
        order_ = {};
    }
}

}  // namespace wexla::python
