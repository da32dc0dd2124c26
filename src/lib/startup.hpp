#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "framework/app.hpp"
#include "framework/result.hpp"

namespace tw {

using ContextBuilder = std::function<Context(const AssetTable&)>;

// The exit status of every failed start-up.
inline constexpr int kStartupFailureStatus = 101;
inline constexpr std::size_t kStartupStackBytes = 8 * 1024 * 1024;

// The application context from the constants of the program and the given asset table.
Context generated_context(const AssetTable& table);

// The setup hook the application runs once its windows are open; it has nothing to do.
bool setup_hook(App& app);

// The builder with the plugins (fs, dialog, shell, opener with its link-click script), the host's
// command router and the setup hook installed in that order.
AppBuilder assemble_builder();

// Runs build_context on a thread of its own with a stack of stack_bytes and waits for it. A
// failure is the line start-up writes to standard error before it ends with status 101.
Result<Context> build_context_on_startup_thread(const ContextBuilder& build_context,
                                                const AssetTable& table,
                                                std::size_t stack_bytes = kStartupStackBytes);

// The whole start: assemble, build the context, build the application and run it on backend.
// Returns the main loop's exit code, or 101 when start-up failed (then no window was opened).
int run_application(Backend& backend, const ContextBuilder& build_context, const AssetTable& table);

// How the desktop program was asked to run: no argument, or only "--automation".
struct LaunchOptions {
    bool automation = false;
    bool help = false;
};

// The options, or the text to print with the usage when the arguments are not understood.
Result<LaunchOptions> parse_launch_arguments(int argc, const char* const* argv);

// The desktop program: the GTK backend over the embedded front end. Ends the process.
[[noreturn]] void run(int argc, char** argv);

} // namespace tw
