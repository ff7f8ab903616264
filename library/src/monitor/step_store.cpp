#include "monitor/step_store.hpp"

namespace wexla {

StepStore::Index StepStore::indexed_name(InternedName name) {
    if (!name_index_) {
        auto index = std::make_unique<NameMap<Index>>();
        for (std::size_t i = 0; i < names_.size(); ++i) index->try_emplace(names_[i], static_cast<Index>(i));
        name_index_ = std::move(index);
    }
    if (const auto found = name_index_->find(name); found != name_index_->end()) return found->second;
    // The table first: should the map then fail to grow, the new name is
    // only an unused entry of the table.
    const Index added = add_name(name);
    name_index_->try_emplace(name, added);
    return added;
}

}  // namespace wexla
