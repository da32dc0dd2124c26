#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "ipc.hpp"
#include "permissions.hpp"

namespace tw {

// The one authority that decides whether a page call may run. It only decides; plugins and the
// command handler do the work afterwards.
class Gate {
public:
    explicit Gate(PermissionSet set);

    struct Decision {
        bool allowed = false;
        std::vector<const CommandGrant*> grants; // the fitting grants when allowed
        std::string refusal;                     // the rejection text when not
    };

    // A "plugin:<ns>|<command>" key: the fitting grants, or "Command <key> not allowed by ACL".
    Decision check_plugin_command(std::string_view key, const Caller& caller) const;
    // A plain (host) command name: refused unless the call comes from the program's own origin in
    // the window "main"; refusal text as for plugin keys.
    Decision check_host_command(std::string_view name, const Caller& caller) const;

    // The allow/deny lists a command of namespace ns applies: the global lists of ns plus the
    // command scopes named by the fitting grants.
    ScopeLists scope_lists_for(std::string_view ns,
                               const std::vector<const CommandGrant*>& grants) const;

    const PermissionSet& permissions() const { return set_; }

private:
    PermissionSet set_;
};

} // namespace tw
