#pragma once

#include <nlohmann/json.hpp>

namespace tw {

// A deep copy that walks the value with a heap stack instead of recursion: nlohmann's own copy
// recurses once per nesting level, and a page-sent value nested a few ten thousand levels deep
// would otherwise overflow the thread's stack.
nlohmann::json copy_json(const nlohmann::json& source);

} // namespace tw
