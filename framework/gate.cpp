/*
 * Decides whether a page call may run by matching the caller against the grant lists of a
 * PermissionSet. For a plugin key, the refused entries are checked first, and any refusal that
 * fits the caller ends the check. Otherwise the grants under the key are filtered to those whose
 * origin and window or web-view patterns match, and an empty result is a refusal. Host commands
 * ignore the set and depend only on the caller. The grants a plugin check returns feed
 * scope_lists_for, which adds their command scopes to the namespace's global lists.
 */
#include "gate.hpp"

#include <algorithm>

#include "glob.hpp"

namespace tw {
namespace {

constexpr std::string_view kMainWindow = "main";

std::string refusal_text(std::string_view key) {
    return "Command " + std::string(key) + " not allowed by ACL";
}

// A local grant needs a local caller and never reads the caller's origin string. A remote grant
// needs the caller's whole origin to match its pattern as a text glob, with case.
bool origin_fits(const GrantOrigin& origin, const Caller& caller) {
    if (origin.local)
        return caller.local;
    // A document whose origin could not be told is never taken for a remote page a grant names.
    return !caller.local && !caller.origin.empty() &&
           match_text_glob(origin.remote_url_pattern, caller.origin);
}

bool any_matches(const std::vector<std::string>& patterns, const std::string& label) {
    return std::any_of(patterns.begin(), patterns.end(),
                       [&](const std::string& p) { return match_text_glob(p, label); });
}

// Either label list may admit the caller, so a grant with both lists empty never fits.
bool grant_fits(const CommandGrant& grant, const Caller& caller) {
    return origin_fits(grant.origin, caller) &&
           (any_matches(grant.webview_patterns, caller.webview_label) ||
            any_matches(grant.window_patterns, caller.window_label));
}

// The pointers point into set_, so they stay valid only as long as this Gate.
std::vector<const CommandGrant*> fitting(const std::vector<CommandGrant>& grants,
                                         const Caller& caller) {
    std::vector<const CommandGrant*> out;
    for (const CommandGrant& g : grants)
        if (grant_fits(g, caller))
            out.push_back(&g);
    return out;
}

void append(std::vector<nlohmann::json>& to, const std::vector<nlohmann::json>& from) {
    to.insert(to.end(), from.begin(), from.end());
}

} // namespace

Gate::Gate(PermissionSet set) : set_(std::move(set)) {}

Gate::Decision Gate::check_plugin_command(std::string_view key, const Caller& caller) const {
    Decision d;
    const std::string k(key);
    // Refusals win over grants that would fit the same caller.
    if (!set_.refused_commands.empty()) {
        auto r = set_.refused_commands.find(k);
        if (r != set_.refused_commands.end() && !fitting(r->second, caller).empty()) {
            d.refusal = refusal_text(key);
            return d;
        }
    }
    auto it = set_.granted_commands.find(k);
    if (it != set_.granted_commands.end())
        d.grants = fitting(it->second, caller);
    if (d.grants.empty()) {
        d.refusal = refusal_text(key);
        return d;
    }
    d.allowed = true;
    return d;
}

Gate::Decision Gate::check_host_command(std::string_view name, const Caller& caller) const {
    // The host's commands export files and reach the network, so only the program's own page in
    // its main window may call them, whatever the set says about checking them.
    Decision d;
    if (caller.local && caller.window_label == kMainWindow) {
        d.allowed = true;
        return d;
    }
    d.refusal = refusal_text(name);
    return d;
}

ScopeLists Gate::scope_lists_for(std::string_view ns,
                                 const std::vector<const CommandGrant*>& grants) const {
    ScopeLists lists;
    // Global lists come first, so each result lists the namespace's entries before those of the
    // command scopes.
    if (auto g = set_.global_scopes.find(std::string(ns)); g != set_.global_scopes.end())
        lists = g->second;
    // A scope named by several fitting grants is added once. For example, two grants both naming
    // scope 1 add its lists a single time, and grants without a scope_ref add nothing.
    std::vector<std::uint64_t> seen;
    for (const CommandGrant* grant : grants) {
        if (!grant || !grant->scope_ref)
            continue;
        std::uint64_t ref = *grant->scope_ref;
        if (std::find(seen.begin(), seen.end(), ref) != seen.end())
            continue;
        seen.push_back(ref);
        if (auto s = set_.command_scopes.find(ref); s != set_.command_scopes.end()) {
            append(lists.allow, s->second.allow);
            append(lists.deny, s->second.deny);
        }
    }
    return lists;
}

} // namespace tw
