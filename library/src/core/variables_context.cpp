/*
 * Implements the shared variables block: handles count their holders by hand, and each operation
 * on the map holds a borrow that marks the block as read or written while it runs. Reads take a
 * shared borrow, which fails fatally while a write holds the block. Writes take an exclusive
 * borrow, which fails fatally while any read or write holds it. Both borrows restore the flag in
 * their destructors, so every return path leaves the block as it found it.
 */
#include "core/variables_context.hpp"

#include "core/fatal_error.hpp"

namespace wexla {

// The borrows only guard against a call that reaches the same context while
// another operation on it runs. No operation calls out while it holds one, so
// a taken flag means a broken invariant, never a reason to wait.
class VariablesContext::SharedBorrow {
public:
    explicit SharedBorrow(Block& block) : block_(block) {
        // Shared borrows may nest: two reads in progress make the flag 2, and their destructors
        // bring it back to 0.
        if (block_.borrow_flag < 0) fatal("variables context already mutably borrowed");
        ++block_.borrow_flag;
    }
    ~SharedBorrow() { --block_.borrow_flag; }
    SharedBorrow(const SharedBorrow&) = delete;
    SharedBorrow& operator=(const SharedBorrow&) = delete;

private:
    Block& block_;
};

class VariablesContext::ExclusiveBorrow {
public:
    explicit ExclusiveBorrow(Block& block) : block_(block) {
        if (block_.borrow_flag != 0) fatal("variables context already borrowed");
        block_.borrow_flag = -1;
    }
    // This sets the flag to 0 rather than stepping it, because the constructor only succeeds from
    // 0.
    ~ExclusiveBorrow() { block_.borrow_flag = 0; }
    ExclusiveBorrow(const ExclusiveBorrow&) = delete;
    ExclusiveBorrow& operator=(const ExclusiveBorrow&) = delete;

private:
    Block& block_;
};

// The Block starts with one holder, which the returned handle owns.
VariablesContext new_variables_context() { return VariablesContext(new VariablesContext::Block()); }

VariablesContext::VariablesContext(const VariablesContext& other) noexcept : block_(other.block_) {
    ++block_->holders;
}

VariablesContext& VariablesContext::operator=(const VariablesContext& other) noexcept {
    ++other.block_->holders;  // first, so that self-assignment keeps the block alive
    release();
    block_ = other.block_;
    return *this;
}

VariablesContext::~VariablesContext() { release(); }

void VariablesContext::release() noexcept {
    if (--block_->holders == 0) delete block_;  // the names stay interned
}

void VariablesContext::set(std::string_view name, double value) {
    ExclusiveBorrow borrow(*block_);
    if (auto found = block_->map.find(name); found != block_->map.end()) {
        found->second = value;
        return;
    }
    block_->map.emplace(intern_name(name), value);
}

std::optional<double> VariablesContext::get(std::string_view name) const {
    SharedBorrow borrow(*block_);
    if (auto found = block_->map.find(name); found != block_->map.end()) return found->second;
    return std::nullopt;
}

bool VariablesContext::contains(std::string_view name) const {
    SharedBorrow borrow(*block_);
    return block_->map.contains(name);
}

std::optional<double> VariablesContext::remove(std::string_view name) {
    ExclusiveBorrow borrow(*block_);
    auto found = block_->map.find(name);
    if (found == block_->map.end()) return std::nullopt;
    // The value is copied out before the erase, which ends the entry's life.
    double value = found->second;
    block_->map.erase(found);
    return value;
}

void VariablesContext::clear() {
    ExclusiveBorrow borrow(*block_);
    block_->map.clear();
}

std::vector<InternedName> VariablesContext::names() const {
    SharedBorrow borrow(*block_);
    std::vector<InternedName> out;
    out.reserve(block_->map.size());
    // The vector is reserved to the map's size, so these pushes never reallocate.
    for (const auto& entry : block_->map) out.push_back(entry.first);
    return out;
}

std::vector<std::pair<InternedName, double>> VariablesContext::items() const {
    SharedBorrow borrow(*block_);
    // Every pair is copied while the shared borrow is held, so later changes to the context do not
    // show in the result.
    return {block_->map.begin(), block_->map.end()};
}

bool VariablesContext::is_empty() const {
    SharedBorrow borrow(*block_);
    return block_->map.empty();
}

}  // namespace wexla
