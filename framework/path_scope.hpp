#pragma once

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "permissions.hpp"
#include "result.hpp"

namespace tw {

// The per-user folders of the application identifier and the user's own folders, by the variable
// numbers the file commands take as baseDir ("$AUDIO" 1 ... "$APPDATA" 14 ... "$TEMPLATE" 23).
// Linux: XDG base directories (XDG_DATA_HOME etc., read from the environment when constructed),
// Documents and the like from the XDG user directories.
class BaseDirectories {
public:
    explicit BaseDirectories(std::string identifier);
    std::optional<std::filesystem::path> resolve(int number) const;
    // "$APPDATA" -> its folder; nothing when the name is not one of the 23 variables.
    std::optional<std::filesystem::path> resolve_variable(std::string_view name) const;
    const std::string& identifier() const { return identifier_; }

private:
    std::string identifier_;
    std::vector<std::optional<std::filesystem::path>> folders_; // index = variable number
};

// The file-system plugin's scope check with its own allow list of paths picked in dialogs this run.
class PathScope {
public:
    explicit PathScope(BaseDirectories dirs);

    // The path joined to base_dir when given, checked against the lists and the picked paths:
    // the resolved path, or "forbidden path: <path>" / "URL is not a valid path".
    Result<std::filesystem::path> check_path(std::string_view path, std::optional<int> base_dir,
                                             const ScopeLists& lists) const;
    // A path the user picked in an open or save dialog; matched literally afterwards.
    void allow_picked_path(const std::filesystem::path& path);

    const BaseDirectories& dirs() const { return dirs_; }

private:
    BaseDirectories dirs_;
    mutable std::mutex picked_mutex_;
    std::vector<std::filesystem::path> picked_;
};

} // namespace tw
