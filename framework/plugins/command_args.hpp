#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/ipc.hpp"
#include "framework/plugin.hpp"
#include "framework/result.hpp"

namespace tw {

// What a synchronous plugin command produces: the answer, or the rejection text.
using CommandResult = Result<Json>;

inline CommandResult command_failure(std::string text) {
    return CommandResult::failure(std::move(text));
}

// The refusal of a base-directory number that names no folder.
inline std::string unknown_base_directory(std::int64_t number) {
    return "unknown base directory: " + std::to_string(number);
}

// The refusal of a resource id that is not open (or not of the kind the command works on).
inline std::string unknown_resource_id(std::int64_t rid) {
    return "unknown resource id " + std::to_string(rid);
}

// Sends a synchronous command's outcome to the page.
void answer(Responder& responder, const CommandResult& result);

// "plugin:<ns>|<command>", the key the page called.
std::string command_key(std::string_view ns, std::string_view command);

// Reads members of a command's JSON argument object. Names may be dotted ("options.baseDir").
// A read that fails returns an empty value and keeps the first problem as the call's rejection
// text ("invalid args for <key>: ..."), so a command reads everything it needs and checks ok()
// once before it touches anything.
class CommandArgs {
public:
    CommandArgs(std::string key, const Payload& payload);

    std::string string(std::string_view name);
    std::optional<std::string> optional_string(std::string_view name);
    bool boolean(std::string_view name, bool fallback);
    std::optional<bool> optional_boolean(std::string_view name);
    std::int64_t integer(std::string_view name);
    std::optional<std::int64_t> optional_integer(std::string_view name);
    Bytes bytes(std::string_view name);
    std::vector<std::string> strings(std::string_view name);
    // The member itself; nullptr when it is absent or null.
    const Json* value(std::string_view name);

    const Json& object() const { return *root_; }
    const std::string& key() const { return key_; }
    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }
    // Records a problem found by the command itself in the same form.
    void fail(std::string_view name, std::string_view what);

private:
    const Json* find(std::string_view name);

    std::string key_;
    const Json* root_; // inside the call's payload, which outlives the command's reads
    std::string error_;
};

} // namespace tw
