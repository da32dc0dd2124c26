/*
 * Reads typed members out of a plugin command's JSON argument object and turns a CommandResult
 * into the page's answer. The constructor points root_ at the payload's object, or at a shared
 * empty object when the payload is null, not an object, or bytes; only the last two record an
 * error. Every reader goes through find, which walks dotted names, and through fail, which keeps
 * only the first message. A command can therefore read all its arguments and check ok() once.
 */
#include "command_args.hpp"

#include <cmath>
#include <limits>

namespace tw {

namespace {

// A static empty object keeps root_ non-null, so every find on an absent argument object simply
// reports members as missing.
const Json& empty_object() {
    static const Json empty = Json::object();
    return empty;
}

// An integral JSON number: the page's numbers arrive as integers or as doubles such as 5.0.
std::optional<std::int64_t> as_integer(const Json& v) {
    if (v.is_number_integer() && !v.is_number_unsigned())
        return v.get<std::int64_t>();
    if (v.is_number_unsigned()) {
        auto u = v.get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return std::nullopt;
        return static_cast<std::int64_t>(u);
    }
    if (v.is_number_float()) {
        double d = v.get<double>();
        if (std::isfinite(d) && std::trunc(d) == d && std::fabs(d) < 9007199254740992.0)
            return static_cast<std::int64_t>(d);
    }
    return std::nullopt;
}

} // namespace

// A rejection is sent as a JSON string holding the error text.
void answer(Responder& responder, const CommandResult& result) {
    if (result.ok())
        responder.resolve(result.value());
    else
        responder.reject(Json(result.error()));
}

// For example, ("fs", "read_file") gives "plugin:fs|read_file".
std::string command_key(std::string_view ns, std::string_view command) {
    std::string key = "plugin:";
    key.append(ns).append("|").append(command);
    return key;
}

CommandArgs::CommandArgs(std::string key, const Payload& payload)
    : key_(std::move(key)), root_(&empty_object()) {
    // A null payload is treated as no arguments, with no error.
    if (const Json* json = std::get_if<Json>(&payload)) {
        if (json->is_object())
            root_ = json;
        else if (!json->is_null())
            error_ = "invalid args for " + key_ + ": the arguments must be a JSON object";
    } else {
        error_ = "invalid args for " + key_ + ": the arguments must be a JSON object, not bytes";
    }
}

void CommandArgs::fail(std::string_view name, std::string_view what) {
    // Only the first problem is kept, so later failed reads cannot replace the message the caller
    // sees.
    if (!error_.empty())
        return;
    error_ = "invalid args for " + key_ + ": `";
    error_.append(name).append("` ").append(what);
}

// Walks one dotted part at a time: "options.baseDir" looks up options, then baseDir. A null value
// at any step reads as absent. A non-object in the middle records "`options` must be an object",
// using the prefix up to that dot.
const Json* CommandArgs::find(std::string_view name) {
    const Json* node = root_;
    std::size_t start = 0;
    while (true) {
        auto dot = name.find('.', start);
        auto part = name.substr(start, dot == std::string_view::npos ? name.npos : dot - start);
        auto it = node->find(std::string(part));
        if (it == node->end() || it->is_null())
            return nullptr;
        node = &*it;
        if (dot == std::string_view::npos)
            return node;
        if (!node->is_object()) {
            fail(name.substr(0, dot), "must be an object");
            return nullptr;
        }
        start = dot + 1;
    }
}

const Json* CommandArgs::value(std::string_view name) {
    return find(name);
}

std::string CommandArgs::string(std::string_view name) {
    const Json* v = find(name);
    if (!v) {
        fail(name, "is missing");
        return {};
    }
    // Missing and null both give "is missing"; any other wrong type gives "must be a string".
    if (!v->is_string()) {
        fail(name, "must be a string");
        return {};
    }
    return v->get<std::string>();
}

std::optional<std::string> CommandArgs::optional_string(std::string_view name) {
    const Json* v = find(name);
    if (!v)
        return std::nullopt;
    if (!v->is_string()) {
        fail(name, "must be a string");
        return std::nullopt;
    }
    return v->get<std::string>();
}

std::optional<bool> CommandArgs::optional_boolean(std::string_view name) {
    const Json* v = find(name);
    if (!v)
        return std::nullopt;
    if (!v->is_boolean()) {
        fail(name, "must be a boolean");
        return std::nullopt;
    }
    return v->get<bool>();
}

bool CommandArgs::boolean(std::string_view name, bool fallback) {
    // A wrongly typed value records the error and still yields the fallback.
    return optional_boolean(name).value_or(fallback);
}

std::optional<std::int64_t> CommandArgs::optional_integer(std::string_view name) {
    const Json* v = find(name);
    if (!v)
        return std::nullopt;
    auto n = as_integer(*v);
    if (!n)
        fail(name, "must be an integer");
    return n;
}

std::int64_t CommandArgs::integer(std::string_view name) {
    // The argument is looked up first so that absence reports "is missing" rather than "must be an
    // integer".
    if (!find(name)) {
        fail(name, "is missing");
        return 0;
    }
    return optional_integer(name).value_or(0);
}

Bytes CommandArgs::bytes(std::string_view name) {
    const Json* v = find(name);
    if (!v) {
        fail(name, "is missing");
        return {};
    }
    if (!v->is_array()) {
        fail(name, "must be an array of byte numbers (0-255)");
        return {};
    }
    Bytes out;
    out.reserve(v->size());
    for (const auto& item : *v) {
        auto n = as_integer(item);
        // The first element that is not a whole number from 0 to 255 aborts the read and returns
        // no bytes.
        if (!n || *n < 0 || *n > 255) {
            fail(name, "must be an array of byte numbers (0-255)");
            return {};
        }
        out.push_back(static_cast<std::uint8_t>(*n));
    }
    return out;
}

std::vector<std::string> CommandArgs::strings(std::string_view name) {
    const Json* v = find(name);
    if (!v) {
        fail(name, "is missing");
        return {};
    }
    std::vector<std::string> out;
    // The loop stops at the first non-string element, so a size mismatch means some element was
    // not a string. A non-array reaches the same error.
    if (v->is_array()) {
        for (const auto& item : *v) {
            if (!item.is_string())
                break;
            out.push_back(item.get<std::string>());
        }
        if (out.size() == v->size())
            return out;
    }
    fail(name, "must be an array of strings");
    return {};
}

} // namespace tw
