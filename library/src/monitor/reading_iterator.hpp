#pragma once

#include <cstddef>
#include <iterator>

namespace wexla {

// A forward iterator over the positions of a view whose elements are made
// on each access (records read back as Steps or SyncStepResults): `*it` is
// view.read(i), a value, not a reference.
template <typename View, typename Value>
class ReadingIterator {
public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = Value;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = Value;

    ReadingIterator() = default;
    ReadingIterator(const View* view, std::size_t i) : view_(view), i_(i) {}

    Value operator*() const { return view_->read(i_); }
    ReadingIterator& operator++() {
        ++i_;
        return *this;
    }
    ReadingIterator operator++(int) {
        ReadingIterator before = *this;
        ++i_;
        return before;
    }
    bool operator==(const ReadingIterator&) const = default;

private:
    const View* view_ = nullptr;
    std::size_t i_ = 0;
};

}  // namespace wexla
