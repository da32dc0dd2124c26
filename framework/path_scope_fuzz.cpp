#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include <unistd.h>

#include "framework/path_scope.hpp"

namespace {

char home_folder[] = "/tmp/tw-fuzz-home-XXXXXX";

const tw::BaseDirectories& directories() {
    // An empty home of its own, removed at exit, so that the run looks only at folders it made.
    static const tw::BaseDirectories dirs = [] {
        if (mkdtemp(home_folder)) {
            setenv("HOME", home_folder, 1);
            std::atexit([] { rmdir(home_folder); });
        }
        for (const char* v : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
            unsetenv(v);
        return tw::BaseDirectories("com.tomeweave.desktop");
    }();
    return dirs;
}

} // namespace

// Input: one byte choosing the base directory (0: none), the path up to a newline, then scope
// entries one per line: first character "d" for deny, anything else allow; "{" makes a path object.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    tw::PathScope scope(directories());
    std::optional<int> base;
    if (data[0] != 0)
        base = data[0] % 26;
    std::string_view in(reinterpret_cast<const char*>(data + 1), size - 1);
    auto nl = in.find('\n');
    std::string path(in.substr(0, nl));
    tw::ScopeLists lists;
    while (nl != std::string_view::npos) {
        in.remove_prefix(nl + 1);
        nl = in.find('\n');
        std::string_view line = in.substr(0, nl);
        if (line.empty())
            continue;
        auto& list = line.front() == 'd' ? lists.deny : lists.allow;
        std::string entry(line.substr(1));
        if (line.front() == '{')
            list.push_back(nlohmann::json{{"path", entry}});
        else
            list.push_back(entry);
    }

    auto r = scope.check_path(path, base, lists);
    if (r.ok()) {
        const std::string& out = r.value().native();
        if (out.empty() || out.front() != '/')
            __builtin_trap();
        for (const auto& part : r.value())
            if (part == "..")
                __builtin_trap();
    }
    scope.allow_picked_path(path);
    scope.check_path(path, std::nullopt, tw::ScopeLists{});
    return 0;
}
