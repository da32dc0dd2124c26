#pragma once

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "framework/app.hpp"
#include "framework/platform.hpp"

namespace tw {

// Serves the application's assets and IPC over HTTP on 127.0.0.1, for end-to-end tests in a
// browser. Its origin "http://127.0.0.1:<port>" is the program's own, its one window is "main".
// Dialogs answer from a queue the test fills (POST /__harness/dialog-answers), and URLs handed
// to the opener or the shell are recorded (GET /__harness/opened) instead of opened.
class HarnessBackend : public Backend, public Platform {
public:
    explicit HarnessBackend(unsigned port);
    ~HarnessBackend() override;

    Platform& platform() override { return *this; }
    void start(App& app) override;
    int run_loop() override;

    void file_dialog(FileDialogRequest request,
                     std::function<void(std::optional<std::vector<std::string>>)> done) override;
    void message_dialog(MessageDialogRequest request, std::function<void(bool)> done) override;
    std::optional<std::string> open_url(const std::string& url,
                                        const std::optional<std::string>& with) override;
    std::optional<Json> window_command(const std::string& label, const std::string& command,
                                       const Json& args) override;

    // The origin the page is served under, known once start() has bound the port.
    const std::string& origin() const { return origin_; }

    struct Impl;

private:
    unsigned port_;
    std::string origin_;
    App* app_ = nullptr;
    std::deque<Json> dialog_answers_;
    std::vector<std::string> opened_;
    bool maximized_ = false;
    std::unique_ptr<Impl> impl_;
};

} // namespace tw
