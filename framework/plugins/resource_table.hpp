#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

namespace tw {

// Something the page holds by a resource id until it closes it.
class Resource {
public:
    virtual ~Resource() = default;
};

// Resource ids handed to the page. Ids are never reused within a run, so a stale id cannot reach
// another caller's file.
class ResourceTable {
public:
    std::uint64_t add(std::shared_ptr<Resource> resource);
    // The resource of that id when it is open and of type T.
    template <class T> std::shared_ptr<T> get(std::uint64_t rid) const {
        return std::dynamic_pointer_cast<T>(find(rid));
    }
    // false when no resource has that id.
    bool close(std::uint64_t rid);
    std::size_t size() const;

private:
    std::shared_ptr<Resource> find(std::uint64_t rid) const;

    mutable std::mutex mutex_;
    std::uint64_t next_ = 1;
    std::map<std::uint64_t, std::shared_ptr<Resource>> open_;
};

} // namespace tw
