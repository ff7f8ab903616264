#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "core/interned_name.hpp"

namespace wexla {

// The named values that variable comparisons read at evaluation time, shared
// by every holder (the Python Variables objects, the monitor builder and
// engine, the Monitor object, each variable comparison leaf): a value set
// through one handle is what the next evaluation through any other reads.
//
// A handle onto one shared block. Copying a handle adds a holder; the block
// dies with its last holder. The count and the borrow flag are plain
// integers: a context belongs to one thread, which the binding layer's owner
// checks guarantee, so nothing here pays for atomics.
//
// A handle always refers to a live block: there is no empty handle, and
// moving a handle copies it (one non-atomic increment).
class VariablesContext {
public:
    VariablesContext(const VariablesContext& other) noexcept;
    VariablesContext& operator=(const VariablesContext& other) noexcept;
    ~VariablesContext();

    friend VariablesContext new_variables_context();

    // variables_set: replaces the value of a present name (its stored name
    // stays); only a name new to the context is interned.
    void set(std::string_view name, double value);
    // variables_get, variables_contains, variables_remove: lookups by content
    // that never intern the text they are given.
    std::optional<double> get(std::string_view name) const;
    bool contains(std::string_view name) const;
    std::optional<double> remove(std::string_view name);
    // variables_clear
    void clear();
    // variables_names, variables_items: in the hash table's order, which
    // depends on the random keys and the history of the table.
    std::vector<InternedName> names() const;
    std::vector<std::pair<InternedName, double>> items() const;
    // variables_is_empty
    bool is_empty() const;

    // Number of handles on this block.
    std::uint64_t holder_count() const { return block_->holders; }
    // Whether two handles share one block.
    bool shares_with(const VariablesContext& other) const { return block_ == other.block_; }

private:
    struct Block {
        std::uint64_t holders = 1;
        // 0 free; n > 0: n shared reads in progress; -1: one write in progress.
        std::int64_t borrow_flag = 0;
        NameMap<double> map;  // its hasher draws fresh random keys
    };
    class SharedBorrow;
    class ExclusiveBorrow;

    explicit VariablesContext(Block* block) noexcept : block_(block) {}
    void release() noexcept;

    Block* block_;
};

// A new, empty context with fresh random hash keys; the caller holds its one
// handle.
VariablesContext new_variables_context();

}  // namespace wexla
