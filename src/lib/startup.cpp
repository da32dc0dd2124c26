/*
 * Starts the desktop program: it reads the command line, builds the application context on a
 * thread of its own with a large stack, assembles the plugin builder and hands both to a backend,
 * whose main loop it runs. run ends the process. run_application takes the context builder and the
 * backend as arguments, so a test can swap either. Each start-up failure becomes one report on
 * standard error and status 101, raised before the backend has started.
 */
#include "src/lib/startup.hpp"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string_view>

#include <glib.h>

#include "config/config.hpp"
#include "config/permission_set.hpp"
#include "framework/gtk/gtk_backend.hpp"
#include "framework/plugins/plugins.hpp"
#include "src/lib/command_router.hpp"

namespace tw {

namespace {

// Fifteen characters, the most a Linux thread name may hold with its terminator in sixteen bytes;
// a longer name would make pthread_setname_np fail and leave the default name.
constexpr const char* kStartupThreadName = "gen-app-context";
constexpr std::string_view kUsage = "usage: tomeweave [--automation]\n"
                                    "  --automation  let a WebDriver session control the window\n";

// Shared with the start-up thread through a pointer; the caller reads context and panic only after
// pthread_join, so no lock is needed. context is filled on success, panic otherwise.
struct StartupJob {
    const ContextBuilder* build_context;
    const AssetTable* table;
    std::optional<Context> context;
    std::string panic;
};

void* startup_thread_main(void* data) {
    auto* job = static_cast<StartupJob*>(data);
    pthread_setname_np(pthread_self(), kStartupThreadName);
    // Every exception is caught here, because one escaping a thread's start routine ends the
    // process; it becomes text for the caller instead.
    try {
        job->context.emplace((*job->build_context)(*job->table));
    } catch (const std::exception& e) {
        job->panic = e.what();
    } catch (...) {
        job->panic = "unknown exception";
    }
    return nullptr;
}

void report(const std::string& line) {
    std::fprintf(stderr, "%s\n", line.c_str());
}

} // namespace

Context generated_context(const AssetTable& table) {
    Context context;
    context.config = app_config();
    context.assets = make_asset_provider(table);
    context.default_icon = default_window_icon();
    context.package = package_info();
    context.gate = std::make_unique<Gate>(make_permission_set());
    return context;
}

bool setup_hook(App&) {
    return true;
}

AppBuilder assemble_builder() {
    AppBuilder builder;
    builder.plugin(make_fs_plugin())
        .plugin(make_dialog_plugin())
        .plugin(make_shell_plugin())
        .plugin(make_opener_plugin(true))
        .invoke_handler(command_router)
        .setup(setup_hook);
    return builder;
}

Result<Context> build_context_on_startup_thread(const ContextBuilder& build_context,
                                                const AssetTable& table, std::size_t stack_bytes) {
    StartupJob job{&build_context, &table, std::nullopt, {}};

    pthread_attr_t attr;
    pthread_attr_init(&attr);
    // A size the system refuses, such as 1 << 60 in the tests, fails here or in pthread_create,
    // and then the builder never runs.
    int error = pthread_attr_setstacksize(&attr, stack_bytes);
    pthread_t thread;
    if (error == 0)
        error = pthread_create(&thread, &attr, startup_thread_main, &job);
    pthread_attr_destroy(&attr);
    if (error != 0)
        return Result<Context>::failure(
            "unable to create thread with 8MiB stack: " + std::string(std::strerror(error)) +
            " (os error " + std::to_string(error) + ")");
    // The join must come before job is read: job lives on this stack and the thread writes into
    // it.
    pthread_join(thread, nullptr);

    // Example: a builder that throws runtime_error("no memory for the table") gives "thread
    // 'gen-app-context' panicked: no memory for the table", a newline, then the fixed closing
    // line.
    if (!job.context)
        return Result<Context>::failure(std::string("thread '") + kStartupThreadName +
                                        "' panicked: " + job.panic +
                                        "\ncreating the generated application context panicked");
    return Result<Context>(std::move(*job.context));
}

int run_application(Backend& backend, const ContextBuilder& build_context,
                    const AssetTable& table) {
    // This thread runs the main loop: it owns the default main context from here on, so that
    // answers queued from other threads wait for the loop instead of running where they were sent.
    g_main_context_acquire(nullptr);
    // The destructor releases the context on every way out, including exceptions other than
    // BuildError.
    struct Release {
        ~Release() { g_main_context_release(nullptr); }
    } release;

    AppBuilder builder = assemble_builder();
    auto context = build_context_on_startup_thread(build_context, table);
    if (!context) {
        report(context.error());
        return kStartupFailureStatus;
    }

    // Only BuildError becomes status 101; other exceptions from build or run propagate to the
    // caller.
    try {
        auto app = builder.build(std::move(context.value()), backend);
        return app->run();
    } catch (const BuildError& e) {
        report(std::string("error while running the application: ") + e.what());
        return kStartupFailureStatus;
    }
}

Result<LaunchOptions> parse_launch_arguments(int argc, const char* const* argv) {
    LaunchOptions options;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        // The second test makes a repeated --automation fall through to the unknown-argument
        // failure, while --help may repeat. Matching is exact, so "--automation=1" and an empty
        // argument are rejected.
        if (arg == "--automation" && !options.automation)
            options.automation = true;
        else if (arg == "--help" || arg == "-h")
            options.help = true;
        else
            return Result<LaunchOptions>::failure("unknown argument: " + std::string(arg));
    }
    return options;
}

void run(int argc, char** argv) {
    auto options = parse_launch_arguments(argc, argv);
    if (!options) {
        // The precision-limited %s prints the string_view without relying on a terminator. Bad
        // arguments end with status 2 and help with 0, both before any backend exists.
        std::fprintf(stderr, "tomeweave: %s\n%.*s", options.error().c_str(), int(kUsage.size()),
                     kUsage.data());
        std::exit(2);
    }
    if (options.value().help) {
        std::fwrite(kUsage.data(), 1, kUsage.size(), stdout);
        std::exit(0);
    }
    GtkBackend backend(GtkBackend::Options{options.value().automation});
    std::exit(run_application(backend, generated_context, embedded_asset_table()));
}

} // namespace tw
