#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ipc.hpp"

namespace tw {

struct FileFilter {
    std::string name;
    std::vector<std::string> extensions; // without the dot, e.g. "json"
};

struct FileDialogRequest {
    enum class Kind { Open, Save } kind = Kind::Open;
    std::string title;
    std::vector<FileFilter> filters;
    std::optional<std::string> default_path;
    bool multiple = false;
    bool directory = false;
    std::string window_label; // the window the dialog belongs to
};

struct MessageDialogRequest {
    enum class Buttons { Ok, OkCancel, YesNo } buttons = Buttons::Ok;
    std::string title;
    std::string message;
    std::string kind; // "info", "warning" or "error"
    std::optional<std::string> ok_label;
    std::optional<std::string> cancel_label;
    // Enter then chooses Cancel / No, as the dialog's own close does: for a choice that loses data.
    bool cancel_is_default = false;
    std::string window_label;
};

// What a backend does for the plugins: native dialogs, the system's URL handler and window state.
// Dialog answers arrive on the main thread once the user has closed the dialog.
class Platform {
public:
    virtual ~Platform() = default;

    // The picked paths, or nothing when the user cancelled.
    virtual void file_dialog(FileDialogRequest request,
                             std::function<void(std::optional<std::vector<std::string>>)> done) = 0;
    // true when the user confirmed (Ok / Yes).
    virtual void message_dialog(MessageDialogRequest request, std::function<void(bool)> done) = 0;
    // Hands url to the system's handler; an error text when that failed.
    virtual std::optional<std::string> open_url(const std::string& url,
                                                const std::optional<std::string>& with) = 0;
    // A window query or the maximise toggle ("inner_size", "is_maximized",
    // "internal_toggle_maximize",
    // ...) for the window with that label; nothing when the backend cannot answer it.
    virtual std::optional<Json> window_command(const std::string& label, const std::string& command,
                                               const Json& args) = 0;
};

} // namespace tw
