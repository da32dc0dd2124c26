/*
 * Maps resource ids to open resources behind one mutex. add hands out ids from next_, find and
 * close look them up, and shared_resource_table returns one table for the whole process.
 */
#include "resource_table.hpp"

#include "plugins.hpp"

namespace tw {

std::uint64_t ResourceTable::add(std::shared_ptr<Resource> resource) {
    std::lock_guard lock(mutex_);
    // Post-increment, so the first id is 1 and 0 is never issued.
    auto rid = next_++;
    open_.emplace(rid, std::move(resource));
    return rid;
}

bool ResourceTable::close(std::uint64_t rid) {
    std::shared_ptr<Resource> closing;
    {
        std::lock_guard lock(mutex_);
        auto it = open_.find(rid);
        if (it == open_.end())
            return false;
        // Moving the pointer out lets the table's reference drop when closing leaves scope, after
        // the lock is released.
        closing = std::move(it->second);
        open_.erase(it);
    }
    return true; // the resource ends outside the lock, once no command uses it any more
}

std::size_t ResourceTable::size() const {
    std::lock_guard lock(mutex_);
    return open_.size();
}

std::shared_ptr<Resource> ResourceTable::find(std::uint64_t rid) const {
    std::lock_guard lock(mutex_);
    auto it = open_.find(rid);
    return it == open_.end() ? nullptr : it->second;
}

std::shared_ptr<ResourceTable> shared_resource_table() {
    static auto table = std::make_shared<ResourceTable>();
    return table;
}

} // namespace tw
