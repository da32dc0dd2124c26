#include "json_copy.hpp"

#include <utility>
#include <vector>

namespace tw {

nlohmann::json copy_json(const nlohmann::json& source) {
    using Json = nlohmann::json;
    Json result;
    // Each destination is created in its final place before it is filled, and a container's
    // element storage is sized once, so the pointers kept here stay valid.
    std::vector<std::pair<const Json*, Json*>> pending{{&source, &result}};
    while (!pending.empty()) {
        const auto [from, to] = pending.back();
        pending.pop_back();
        if (from->is_array()) {
            *to = Json::array();
            auto& elements = to->get_ref<Json::array_t&>();
            const auto& originals = from->get_ref<const Json::array_t&>();
            elements.resize(originals.size());
            for (std::size_t i = 0; i < originals.size(); ++i)
                pending.emplace_back(&originals[i], &elements[i]);
        } else if (from->is_object()) {
            *to = Json::object();
            auto& members = to->get_ref<Json::object_t&>();
            for (const auto& [key, value] : from->get_ref<const Json::object_t&>())
                pending.emplace_back(&value, &members.emplace(key, nullptr).first->second);
        } else {
            *to = *from;
        }
    }
    return result;
}

} // namespace tw
