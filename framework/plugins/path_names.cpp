/*
 * Implements the lexical path helpers on string views without touching the file system. normalize
 * does the real work: join and resolve only assemble a string and pass it to normalize. basename,
 * dirname and extname strip trailing slashes before looking at the last name. Results are newly
 * built strings; views into the arguments are used only within a call.
 */
#include "path_names.hpp"

namespace tw::path_names {

namespace {

std::string_view without_trailing_slashes(std::string_view path) {
    // Keeps one character, so "/" and "///" stay "/" while "a//" becomes "a".
    while (path.size() > 1 && path.back() == '/')
        path.remove_suffix(1);
    return path;
}

} // namespace

bool is_absolute(std::string_view path) {
    return !path.empty() && path.front() == '/';
}

std::string normalize(std::string_view path) {
    bool absolute = is_absolute(path);
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    // Using <= lets an empty path or one ending in "/" yield a final empty part, which is then
    // dropped. For example, "a/./b/../c" gives the parts a and c, so "a/c".
    while (start <= path.size()) {
        auto slash = path.find('/', start);
        auto part = path.substr(start, slash == std::string_view::npos ? path.npos : slash - start);
        if (part == "..") {
            // A leading ".." stays in relative paths: "a/../.." gives "..", and "../../x" keeps
            // both. For absolute paths it is dropped, so "/.." is "/".
            if (!parts.empty() && parts.back() != "..")
                parts.pop_back();
            else if (!absolute)
                parts.push_back(part); // above the root there is nothing to climb to
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        if (slash == std::string_view::npos)
            break;
        start = slash + 1;
    }
    std::string out = absolute ? "/" : "";
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0)
            out += '/';
        out.append(parts[i]);
    }
    // A relative path that cancels out, such as "a/..", gives "." rather than an empty string.
    if (out.empty())
        out = ".";
    return out;
}

std::string join(const std::vector<std::string>& parts) {
    std::string joined;
    for (const auto& part : parts) {
        if (part.empty())
            continue;
        if (!joined.empty())
            joined += '/';
        joined += part;
    }
    return normalize(joined);
}

std::string resolve(const std::vector<std::string>& parts, std::string_view cwd) {
    std::string joined;
    // Stops at the first absolute part from the right, so parts a, /b, c give "/b/c" and cwd is
    // never used.
    for (auto it = parts.rbegin(); it != parts.rend() && !is_absolute(joined); ++it) {
        if (it->empty())
            continue;
        joined = joined.empty() ? *it : *it + "/" + joined;
    }
    if (!is_absolute(joined))
        joined = std::string(cwd) + "/" + joined;
    return normalize(joined);
}

std::string basename(std::string_view path, std::optional<std::string_view> ext) {
    path = without_trailing_slashes(path);
    if (path == "/")
        return "";
    auto slash = path.rfind('/');
    std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    // The extension is removed only when the name is longer than it: ("x.txt", ".txt") gives "x",
    // but (".txt", ".txt") stays ".txt".
    if (ext && !ext->empty() && name.size() > ext->size() &&
        name.substr(name.size() - ext->size()) == *ext)
        name.remove_suffix(ext->size());
    return std::string(name);
}

std::string dirname(std::string_view path) {
    path = without_trailing_slashes(path);
    auto slash = path.rfind('/');
    if (slash == std::string_view::npos)
        return ".";
    // Slashes before the last name are trimmed too, so "/a//b" gives "/a". For "/b" the folder is
    // empty and is reported as "/".
    auto folder = without_trailing_slashes(path.substr(0, slash));
    return folder.empty() ? "/" : std::string(folder);
}

std::string extname(std::string_view path) {
    std::string name = basename(path);
    auto dot = name.rfind('.');
    // A leading dot names a hidden file, not an extension.
    if (dot == std::string::npos || dot == 0)
        return "";
    // The extension is returned without its dot: "a.tar.gz" gives "gz".
    return name.substr(dot + 1);
}

} // namespace tw::path_names
