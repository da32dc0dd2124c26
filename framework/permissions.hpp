#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace tw {

// Which pages a grant admits: the embedded front end (local) or remote pages whose URL matches.
struct GrantOrigin {
    bool local = true;
    std::string remote_url_pattern; // only when !local
};

struct CommandGrant {
    GrantOrigin origin;
    std::vector<std::string> window_patterns;
    std::vector<std::string> webview_patterns;
    std::optional<std::uint64_t> scope_ref;
};

// Values are read by the namespace that applies them: path entries for "fs", url entries for the
// opener.
struct ScopeLists {
    std::vector<nlohmann::json> allow;
    std::vector<nlohmann::json> deny;
};

// The front end's resolved permissions: what the gate consults on every plugin call.
struct PermissionSet {
    std::map<std::string, std::vector<CommandGrant>> granted_commands;
    std::map<std::string, std::vector<CommandGrant>> refused_commands;
    std::map<std::uint64_t, ScopeLists> command_scopes;
    std::map<std::string, ScopeLists> global_scopes;
    bool checks_host_commands = false;
};

} // namespace tw
