/*
 * Decides whether a file path that a command names lies within its scope lists. BaseDirectories
 * works out, once when constructed, the folder of each "$NAME" variable from the XDG environment,
 * the home folder, user-dirs.dirs and the executable's folder; resolve finds one by number and
 * resolve_variable by name. PathScope::check_path turns a plain path or file: URL into a clean
 * absolute path, optionally under a numbered base folder, and resolves its existing part through
 * links. It then tries deny entries, the user's picked paths and allow entries, in that order.
 * allow_picked_path adds exact paths to a list check_path reads, both under one mutex.
 */
#include "path_scope.hpp"

#include <array>
#include <cstdlib>
#include <fstream>
#include <map>
#include <system_error>

#include <pwd.h>
#include <unistd.h>

#include "glob.hpp"

#include "ascii_text.hpp"

namespace tw {
namespace fs = std::filesystem;

namespace {

// Numbering starts at 1 and kVarCount is the last value, so arrays of kVarCount + 1 are indexed by
// number directly and slot 0 stays unused; kVarNames must list the names in this order.
enum Var : int {
    kAudio = 1,
    kCache,
    kConfig,
    kData,
    kLocalData,
    kDocument,
    kDownload,
    kPicture,
    kPublic,
    kVideo,
    kResource,
    kTemp,
    kAppConfig,
    kAppData,
    kAppLocalData,
    kAppCache,
    kAppLog,
    kDesktop,
    kExe,
    kFont,
    kHome,
    kRuntime,
    kTemplate,
    kVarCount = kTemplate
};

constexpr std::array<std::string_view, kVarCount + 1> kVarNames = {
    "",          "$AUDIO",     "$CACHE",   "$CONFIG",       "$DATA",     "$LOCALDATA",
    "$DOCUMENT", "$DOWNLOAD",  "$PICTURE", "$PUBLIC",       "$VIDEO",    "$RESOURCE",
    "$TEMP",     "$APPCONFIG", "$APPDATA", "$APPLOCALDATA", "$APPCACHE", "$APPLOG",
    "$DESKTOP",  "$EXE",       "$FONT",    "$HOME",         "$RUNTIME",  "$TEMPLATE"};

// Unset, empty or relative values all give nothing.
std::optional<fs::path> absolute_env(const char* name) {
    const char* v = std::getenv(name);
    if (!v || v[0] != '/')
        return std::nullopt; // the XDG rules ignore relative values
    return fs::path(v);
}

std::optional<fs::path> home_folder() {
    if (auto h = absolute_env("HOME"))
        return h;
    std::array<char, 4096> buf{};
    passwd pw{};
    passwd* out = nullptr;
    // Any failure, such as the entry not fitting the 4096-byte buffer, or a home that is not
    // absolute, gives no home folder.
    if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &out) == 0 && out && out->pw_dir &&
        out->pw_dir[0] == '/')
        return fs::path(out->pw_dir);
    return std::nullopt;
}

// With XDG_CONFIG_HOME unset and home "/home/u", the config base is "/home/u/.config"; with
// neither, nothing.
std::optional<fs::path> xdg_base(const char* var, const std::optional<fs::path>& home,
                                 const char* fallback) {
    if (auto v = absolute_env(var))
        return v;
    if (home)
        return *home / fallback;
    return std::nullopt;
}

// One value of user-dirs.dirs: "$HOME/..." or an absolute path in double quotes, backslash escapes.
std::optional<fs::path> user_dir_value(std::string_view v, const std::optional<fs::path>& home) {
    if (v.empty() || v.front() != '"')
        return std::nullopt;
    std::string out;
    std::size_t i = 1;
    bool closed = false;
    for (; i < v.size(); ++i) {
        char c = v[i];
        if (c == '\\' && i + 1 < v.size()) {
            out.push_back(v[++i]);
        } else if (c == '"') {
            closed = true;
            break;
        } else {
            out.push_back(c);
        }
    }
    // Text after the closing quote is ignored; an unclosed quote gives nothing.
    if (!closed)
        return std::nullopt;
    std::string_view s = out;
    // "$HOME" counts only as a whole first level, so "$HOMEX/a" is neither home-based nor absolute
    // and gives nothing.
    if (s.substr(0, 5) == "$HOME" && (s.size() == 5 || s[5] == '/')) {
        if (!home)
            return std::nullopt;
        std::string rest(s.substr(5));
        // Leading slashes are dropped, so "$HOME/" is the home itself and "$HOME//Music" is
        // home/"Music".
        while (!rest.empty() && rest.front() == '/')
            rest.erase(0, 1);
        return rest.empty() ? *home : *home / rest;
    }
    if (!s.empty() && s.front() == '/')
        return fs::path(out);
    return std::nullopt;
}

std::map<std::string, fs::path> read_user_dirs(const std::optional<fs::path>& config,
                                               const std::optional<fs::path>& home) {
    std::map<std::string, fs::path> dirs;
    if (!config)
        return dirs;
    // A missing file reads as no lines, leaving the map empty.
    std::ifstream in(*config / "user-dirs.dirs");
    std::string line;
    while (std::getline(in, line)) {
        std::string_view l = line;
        while (!l.empty() && (l.front() == ' ' || l.front() == '\t'))
            l.remove_prefix(1);
        if (l.empty() || l.front() == '#')
            continue;
        auto eq = l.find('=');
        if (eq == std::string_view::npos)
            continue;
        std::string_view key = l.substr(0, eq);
        // At least one character must sit between "XDG_" and "_DIR": "XDG_MUSIC_DIR" gives the key
        // "MUSIC". A later line for the same key replaces an earlier one.
        if (key.substr(0, 4) != "XDG_" || key.size() < 9 || key.substr(key.size() - 4) != "_DIR")
            continue;
        if (auto p = user_dir_value(l.substr(eq + 1), home))
            dirs[std::string(key.substr(4, key.size() - 8))] = *p;
    }
    return dirs;
}

std::optional<fs::path> executable_folder() {
    std::error_code ec;
    // The target of /proc/self/exe, whose parent is the executable's folder; no folder if the link
    // cannot be read.
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec || exe.empty())
        return std::nullopt;
    return exe.parent_path();
}

bool is_variable_name(std::string_view name) {
    // Starts at 1, so the empty name in slot 0 is never a variable.
    for (std::size_t i = 1; i < kVarNames.size(); ++i)
        if (kVarNames[i] == name)
            return true;
    return false;
}

bool usable_identifier(const std::string& id) {
    // The identifier becomes one folder level under each base, so anything that would be no level
    // or several is refused, and the app folders then stay empty.
    return !id.empty() && id != "." && id != ".." && id.find('/') == std::string::npos &&
           id.find('\0') == std::string::npos;
}

// The local path a "file:" URL stands for: "file:///a/b", "file://localhost/a/b" or "file:/a/b".
// A host of another machine, a query or fragment, or an encoded NUL stands for no local path.
std::optional<std::string> file_url_path(std::string_view url) {
    // The caller has already checked the "file:" prefix, in any case; here it is skipped by
    // length.
    std::string_view rest = url.substr(5);
    if (rest.substr(0, 2) == "//") {
        rest.remove_prefix(2);
        auto slash = rest.find('/');
        std::string_view host = rest.substr(0, slash);
        if (!host.empty() && !(host.size() == 9 && starts_with_ignoring_case(host, "localhost")))
            return std::nullopt;
        if (slash == std::string_view::npos)
            return std::nullopt;
        rest.remove_prefix(slash);
    }
    if (rest.empty() || rest.front() != '/' || rest.find_first_of("?#") != std::string_view::npos)
        return std::nullopt;
    std::string out;
    for (std::size_t i = 0; i < rest.size(); ++i) {
        int hi = 0, lo = 0;
        if (rest[i] == '%' && i + 2 < rest.size() && (hi = hex_value(rest[i + 1])) >= 0 &&
            (lo = hex_value(rest[i + 2])) >= 0) {
            out.push_back(static_cast<char>(hi * 16 + lo));
            i += 2;
        } else {
            out.push_back(rest[i]);
        }
    }
    // Checked after decoding, so "%00" is refused too.
    if (out.find('\0') != std::string::npos)
        return std::nullopt;
    return out;
}

// An absolute path without "." or empty levels; nothing when it is relative or climbs with "..".
// Refusing ".." outright keeps "$APPDATA/../x" from ever reading as a path below the folder.
std::optional<fs::path> clean_absolute(const fs::path& p) {
    const std::string& s = p.native();
    if (s.empty() || s.front() != '/' || s.find('\0') != std::string::npos)
        return std::nullopt;
    fs::path out("/");
    // "/a/./b//c/" becomes "/a/b/c".
    for (const fs::path& part : p.relative_path()) {
        const std::string& name = part.native();
        if (name.empty() || name == ".")
            continue;
        if (name == "..")
            return std::nullopt;
        out /= part;
    }
    return out;
}

// The form a clean absolute path is matched in: its longest part that exists (as anything, a link
// included) replaced by the canonical form, links followed, and the rest that does not exist yet
// appended. A link that leads nowhere or round in circles cannot be told apart from what it would
// create, so it resolves to nothing.
std::optional<fs::path> resolve_existing_prefix(const fs::path& clean) {
    std::vector<fs::path> parts;
    for (const fs::path& part : clean.relative_path())
        parts.push_back(part);
    std::error_code ec;
    std::size_t existing = parts.size();
    fs::path prefix = clean;
    // Walk up until something is there; the root always is.
    while (existing > 0) {
        ec.clear();
        // symlink_status does not follow a link, so a dangling link counts as present and
        // canonical then fails on it.
        if (fs::symlink_status(prefix, ec).type() != fs::file_type::not_found && !ec)
            break;
        // A missing level, or a file where a folder is expected, means keep walking up; any other
        // error, such as no permission, gives nothing.
        if (ec && ec != std::errc::no_such_file_or_directory && ec != std::errc::not_a_directory)
            return std::nullopt;
        prefix = prefix.parent_path();
        --existing;
    }
    ec.clear();
    fs::path resolved = fs::canonical(prefix, ec);
    if (ec)
        return std::nullopt;
    // For "/home/u/new/f.txt" with only "/home/u" present, the result is the canonical "/home/u"
    // with "new" and "f.txt" appended.
    for (std::size_t i = existing; i < parts.size(); ++i)
        resolved /= parts[i];
    return resolved;
}

// Folders and picked paths are put in the same form as the target so that they compare with it.
std::optional<fs::path> resolve_for_matching(const fs::path& p) {
    auto clean = clean_absolute(p);
    if (!clean)
        return std::nullopt;
    return resolve_existing_prefix(*clean);
}

std::optional<std::string> entry_path(const nlohmann::json& entry) {
    // An entry is a path string or an object with a string "path"; anything else matches nothing.
    if (entry.is_string())
        return entry.get<std::string>();
    if (entry.is_object()) {
        auto it = entry.find("path");
        if (it != entry.end() && it->is_string())
            return it->get<std::string>();
    }
    return std::nullopt;
}

} // namespace

BaseDirectories::BaseDirectories(std::string identifier)
    : identifier_(std::move(identifier)), folders_(kVarCount + 1) {
    const auto home = home_folder();
    const auto data = xdg_base("XDG_DATA_HOME", home, ".local/share");
    const auto config = xdg_base("XDG_CONFIG_HOME", home, ".config");
    const auto cache = xdg_base("XDG_CACHE_HOME", home, ".cache");
    const auto exe = executable_folder();
    const auto user_dirs = read_user_dirs(config, home);
    // A user-dirs.dirs entry wins; otherwise the usual name under home.
    auto user_dir = [&](const char* key, const char* fallback) -> std::optional<fs::path> {
        if (auto it = user_dirs.find(key); it != user_dirs.end())
            return it->second;
        if (home)
            return *home / fallback;
        return std::nullopt;
    };
    auto app = [&](const std::optional<fs::path>& base) -> std::optional<fs::path> {
        if (!base || !usable_identifier(identifier_))
            return std::nullopt;
        return *base / identifier_;
    };

    folders_[kAudio] = user_dir("MUSIC", "Music");
    folders_[kCache] = cache;
    folders_[kConfig] = config;
    folders_[kData] = data;
    // $LOCALDATA shares $DATA's folder, as $APPLOCALDATA shares $APPDATA's.
    folders_[kLocalData] = data;
    folders_[kDocument] = user_dir("DOCUMENTS", "Documents");
    folders_[kDownload] = user_dir("DOWNLOAD", "Downloads");
    folders_[kPicture] = user_dir("PICTURES", "Pictures");
    folders_[kPublic] = user_dir("PUBLICSHARE", "Public");
    folders_[kVideo] = user_dir("VIDEOS", "Videos");
    folders_[kResource] = exe;
    if (auto t = absolute_env("TMPDIR"))
        folders_[kTemp] = t;
    else
        folders_[kTemp] = fs::path("/tmp");
    folders_[kAppConfig] = app(config);
    folders_[kAppData] = app(data);
    folders_[kAppLocalData] = app(data);
    folders_[kAppCache] = app(cache);
    // $APPLOG and $FONT exist only when the folder they build on does; $RUNTIME has no fallback.
    if (folders_[kAppData])
        folders_[kAppLog] = *folders_[kAppData] / "logs";
    folders_[kDesktop] = user_dir("DESKTOP", "Desktop");
    folders_[kExe] = exe;
    if (data)
        folders_[kFont] = *data / "fonts";
    folders_[kHome] = home;
    folders_[kRuntime] = absolute_env("XDG_RUNTIME_DIR");
    folders_[kTemplate] = user_dir("TEMPLATES", "Templates");
}

std::optional<fs::path> BaseDirectories::resolve(int number) const {
    // Numbers outside 1..kVarCount, 0 included, give nothing rather than a slot.
    if (number < 1 || number > kVarCount)
        return std::nullopt;
    return folders_[static_cast<std::size_t>(number)];
}

std::optional<fs::path> BaseDirectories::resolve_variable(std::string_view name) const {
    for (int i = 1; i <= kVarCount; ++i)
        if (kVarNames[static_cast<std::size_t>(i)] == name)
            return resolve(i);
    return std::nullopt;
}

PathScope::PathScope(BaseDirectories dirs) : dirs_(std::move(dirs)) {}

Result<fs::path> PathScope::check_path(std::string_view path, std::optional<int> base_dir,
                                       const ScopeLists& lists) const {
    // Every refusal of the path itself names it as the caller gave it.
    auto forbidden = [&] {
        return Result<fs::path>::failure("forbidden path: " + std::string(path));
    };

    fs::path given;
    if (starts_with_ignoring_case(path, "file:")) {
        auto local = file_url_path(path);
        // A file: URL that names no local path gets its own message, without echoing the URL.
        if (!local)
            return Result<fs::path>::failure("URL is not a valid path");
        given = *local;
    } else {
        given = fs::path(std::string(path));
    }
    if (base_dir) {
        auto folder = dirs_.resolve(*base_dir);
        if (!folder)
            return Result<fs::path>::failure("unknown base directory: " +
                                             std::to_string(*base_dir));
        // std::filesystem's "/" lets an absolute right side replace the folder, so an absolute
        // path given with a base directory is checked as written.
        given = *folder / given;
    }

    // A relative path would depend on the working folder: none is meant, so none is admitted.
    auto clean = clean_absolute(given);
    if (!clean)
        return forbidden();
    auto resolved = resolve_existing_prefix(*clean);
    if (!resolved)
        return forbidden();
    // Matching uses the resolved form, while success returns the clean path, not the resolved one.
    const std::string& target = resolved->native();

    // Each variable's folder resolved as paths are, so that a folder reached through a link
    // still matches; worked out once per check.
    std::map<std::string, std::optional<fs::path>, std::less<>> folders;
    auto folder_of = [&](std::string_view name) -> const std::optional<fs::path>& {
        auto it = folders.find(name);
        if (it == folders.end()) {
            std::optional<fs::path> f = dirs_.resolve_variable(name);
            if (f) {
                if (auto r = resolve_for_matching(*f))
                    f = r;
            }
            it = folders.emplace(std::string(name), std::move(f)).first;
        }
        return it->second;
    };
    auto matches = [&](const nlohmann::json& entry) {
        auto text = entry_path(entry);
        if (!text)
            return false;
        std::string_view e = *text;
        std::string_view first = e.substr(0, e.find('/'));
        std::string_view rest = first.size() < e.size() ? e.substr(first.size()) : "";
        if (is_variable_name(first)) {
            const auto& folder = folder_of(first);
            // A variable with no folder matches nothing.
            return folder && PathGlob::with_literal_prefix(folder->native(), rest).matches(target);
        }
        // Not a variable (such as "$APP"): the entry is a pattern as written.
        return PathGlob::parse(e).matches(target);
    };

    // Deny entries come first, so they refuse even a picked path.
    for (const auto& entry : lists.deny)
        if (matches(entry))
            return forbidden();
    {
        std::lock_guard lock(picked_mutex_);
        // Picked paths are stored resolved, so an exact comparison with the target suffices.
        for (const fs::path& p : picked_)
            if (p.native() == target)
                return *clean;
    }
    for (const auto& entry : lists.allow)
        if (matches(entry))
            return *clean;
    return forbidden();
}

void PathScope::allow_picked_path(const fs::path& path) {
    // Kept as a plain path, never as a pattern: a picked name with "*" or "[" admits only itself.
    auto resolved = resolve_for_matching(path);
    if (!resolved)
        return; // a path that no check could resolve would never match anyway
    std::lock_guard lock(picked_mutex_);
    // A path picked twice is kept once.
    for (const fs::path& p : picked_)
        if (p == *resolved)
            return;
    picked_.push_back(std::move(*resolved));
}

} // namespace tw
