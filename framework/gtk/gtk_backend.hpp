#pragma once

#include <memory>
#include <string_view>

#include "framework/app.hpp"
#include "framework/platform.hpp"

namespace tw {

// The scheme the web view loads the embedded front end from, and the origin of its pages.
inline constexpr std::string_view kPageScheme = "tomeweave";
inline constexpr std::string_view kPageOrigin = "tomeweave://localhost";

// The desktop backend: GTK windows with WebKitGTK web views, the page served from the custom
// scheme, page calls carried in over that scheme, and the platform services (dialogs, the system's
// URL handler, window state) on GTK. Everything runs on the main thread.
class GtkBackend : public Backend, public Platform {
public:
    struct Options {
        // Let a WebDriver session (WebKitWebDriver) take the window over.
        bool automation = false;
    };

    explicit GtkBackend(Options options);
    ~GtkBackend() override;

    Platform& platform() override { return *this; }
    void start(App& app) override;
    int run_loop() override;

    void file_dialog(FileDialogRequest request,
                     std::function<void(std::optional<std::vector<std::string>>)> done) override;
    void message_dialog(MessageDialogRequest request, std::function<void(bool)> done) override;
    std::optional<std::string> open_url(const std::string& url,
                                        const std::optional<std::string>& with) override;
    // Must be called on the main thread.
    std::optional<Json> window_command(const std::string& label, const std::string& command,
                                       const Json& args) override;

    struct State;

private:
    std::unique_ptr<State> state_;
};

} // namespace tw
