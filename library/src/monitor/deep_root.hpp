#pragma once

#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

#include "core/deep_call.hpp"
#include "core/nesting_limit.hpp"
#include "core/step.hpp"
#include "monitor/monitor_choices.hpp"
#include "monitor/semantics_traits.hpp"
#include "operators/operator.hpp"
#include "operators/output_value.hpp"

namespace wexla {

// The root of a monitor's evaluation (an operator tree or the naive
// evaluator) with what its recursive walks need: the stack per formula level
// of its updates and of its other walks, for its nesting depth, and the owned
// stack those walks move to when the calling thread has too little left. The
// owned stack is mapped on first need and kept for the calls that follow.
// The tree is destroyed the same way.
template <OutputValueType T>
class DeepRoot {
public:
    // `levels` is the formula's nesting depth (a leaf being one).
    DeepRoot(std::unique_ptr<Operator<T>> root, std::size_t levels, Algorithm algorithm, Semantics semantics)
        : root_(std::move(root)),
          update_bytes_(levels * update_stack_per_level(algorithm, semantics)),
          walk_bytes_(levels * kLevelStack.walk) {}

    DeepRoot(DeepRoot&&) noexcept = default;
    DeepRoot& operator=(DeepRoot&& other) noexcept {
        if (this != &other) {
            destroy();
            root_ = std::move(other.root_);
            update_bytes_ = other.update_bytes_;
            walk_bytes_ = other.walk_bytes_;
            stack_ = std::move(other.stack_);
        }
        return *this;
    }
    ~DeepRoot() { destroy(); }

    Operator<T>& operator*() const { return *root_; }
    Operator<T>* operator->() const { return root_.get(); }

    // The root's update on a stack deep enough for it. The check is the only
    // cost of the common case: the caller's state is already in memory for
    // the virtual call, and the move to the owned stack stays out of line.
    void update(const Step<double>& step, std::vector<Step<T>>& out) {
        if (stack_left_covers(update_bytes_)) [[likely]] return root_->update(step, out);
        update_elsewhere(step, out);
    }

    // Whether updates called from the caller's frame have their stack where
    // they stand; then update_here may stand in for update, for as many
    // updates as that frame makes.
    bool covers_updates_here() const { return stack_left_covers(update_bytes_); }
    void update_here(const Step<double>& step, std::vector<Step<T>>& out) { root_->update(step, out); }

    // The root's update applied to a copy of the tree, which takes the root's
    // place only when the update went through: when it throws, the tree is
    // as it was and the copy is gone. Costs a copy of the whole tree.
    void update_copy(const Step<double>& step, std::vector<Step<T>>& out) {
        std::unique_ptr<Operator<T>> copy = walk_call([this] { return root_->clone_box(); });
        struct Discard {
            DeepRoot& root;
            std::unique_ptr<Operator<T>>& copy;
            ~Discard() {
                if (copy) root.destroy(copy);
            }
        } discard{*this, copy};
        deep_call(update_bytes_, [&] { copy->update(step, out); }, &stack_);
        std::swap(root_, copy);  // the old tree goes with the Discard
    }

    // f() on a stack deep enough for the tree's walks other than the update.
    template <typename F>
    auto walk_call(F&& f) const {
        return deep_call(walk_bytes_, std::forward<F>(f), &stack_);
    }

private:
    [[gnu::noinline]] void update_elsewhere(const Step<double>& step, std::vector<Step<T>>& out) {
        deep_call(update_bytes_, [&] { root_->update(step, out); }, &stack_);
    }

    static std::size_t update_stack_per_level(Algorithm algorithm, Semantics semantics) {
        if (algorithm == Algorithm::Naive) return kLevelStack.naive_update;
        switch (evaluation_mode(semantics)) {
            case EvaluationMode::Eager: return kLevelStack.eager_update;
            case EvaluationMode::Rosi: return kLevelStack.rosi_update;
            case EvaluationMode::Delayed: break;
        }
        return kLevelStack.delayed_update;
    }

    void destroy() noexcept { destroy(root_); }
    void destroy(std::unique_ptr<Operator<T>>& tree) noexcept {
        if (!tree) return;
        try {
            walk_call([&tree] { tree.reset(); });
        } catch (...) {
            tree.reset();  // no stack could be mapped: free it where we stand
        }
    }

    std::unique_ptr<Operator<T>> root_;
    std::size_t update_bytes_;
    std::size_t walk_bytes_;
    mutable OwnedStack stack_;
};

}  // namespace wexla
