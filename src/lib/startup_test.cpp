/*
 * Tests the start-up path against a recording backend and a platform that refuses every request,
 * so run_application goes through assembly, context building and application building without
 * opening a window. Standard error is captured around each run so that the reported text can be
 * checked together with the status. Tables of cases drive the failure and argument tests. The
 * stack tests read the running thread's attributes from inside the context builder, which runs on
 * the start-up thread.
 */
#include "src/lib/startup.hpp"

#include <pthread.h>

#include <stdexcept>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "framework/platform.hpp"

namespace tw {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// Each request completes at once with the negative answer (no files, no confirmation, an error
// text for URLs), so nothing waits on a real dialog.
class NoPlatform : public Platform {
public:
    void file_dialog(FileDialogRequest,
                     std::function<void(std::optional<std::vector<std::string>>)> done) override {
        done(std::nullopt);
    }
    void message_dialog(MessageDialogRequest, std::function<void(bool)> done) override {
        done(false);
    }
    std::optional<std::string> open_url(const std::string&,
                                        const std::optional<std::string>&) override {
        return "no URL handler";
    }
    std::optional<Json> window_command(const std::string&, const std::string&,
                                       const Json&) override {
        return std::nullopt;
    }
};

// Records what the application asked of it instead of opening windows.
class RecordingBackend : public Backend {
public:
    Platform& platform() override { return platform_; }
    // Records only that it was called and how many page scripts the app carries; the failure cases
    // check that started stays false, showing no window would have opened.
    void start(App& app) override {
        started = true;
        page_scripts = app.page_scripts().size();
    }
    // The test chooses the exit code, so a value such as 42 shows that run_application passes the
    // loop's result through unchanged.
    int run_loop() override { return loop_exit_code; }

    bool started = false;
    std::size_t page_scripts = 0;
    int loop_exit_code = 0;

private:
    NoPlatform platform_;
};

struct StartupRun {
    int status;
    std::string standard_error;
};

// Everything written to standard error during the one run_application call is captured; reading it
// back ends the capture before the next run.
StartupRun run_with(RecordingBackend& backend, const ContextBuilder& builder) {
    testing::internal::CaptureStderr();
    int status = run_application(backend, builder, embedded_asset_table());
    return {status, testing::internal::GetCapturedStderr()};
}

TEST(Startup, RunsTheApplicationAndReturnsTheLoopsExitCode) {
    RecordingBackend backend;
    backend.loop_exit_code = 42;
    auto run = run_with(backend, generated_context);
    EXPECT_EQ(run.status, 42);
    EXPECT_TRUE(backend.started);
    EXPECT_GE(backend.page_scripts, 1u) << "the opener's link-click script";
    EXPECT_EQ(run.standard_error, "");
}

TEST(Startup, FailuresEndWithStatus101BeforeAnyWindowOpens) {
    struct Case {
        const char* name;
        ContextBuilder builder;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"context builder throws",
         [](const AssetTable&) -> Context { throw std::runtime_error("no memory for the table"); },
         "creating the generated application context panicked"},
        {"context builder throws a non-exception", [](const AssetTable&) -> Context { throw 7; },
         "creating the generated application context panicked"},
        {"application cannot be built",
         [](const AssetTable& table) {
             // Dropping the gate makes the build throw BuildError, which run_application reports
             // under its fixed prefix.
             Context context = generated_context(table);
             context.gate.reset();
             return context;
         },
         "error while running the application: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingBackend backend;
        auto run = run_with(backend, c.builder);
        EXPECT_EQ(run.status, 101);
        EXPECT_FALSE(backend.started);
        EXPECT_THAT(run.standard_error, HasSubstr(c.message));
    }
}

TEST(Startup, ThePanicReportNamesTheCauseBeforeTheFixedLine) {
    RecordingBackend backend;
    auto run = run_with(backend, [](const AssetTable&) -> Context {
        throw std::runtime_error("no memory for the table");
    });
    // The cause sits between the fixed head and the newline, and the report ends with the fixed
    // closing line plus the newline that report adds.
    EXPECT_THAT(run.standard_error, StartsWith("thread 'gen-app-context' panicked: no memory for "
                                               "the table\n"));
    EXPECT_THAT(run.standard_error, ::testing::EndsWith("context panicked\n"));
}

TEST(StartupThread, BuildsTheContextOnAThreadWithAnEightMebibyteStack) {
    std::size_t stack = 0;
    bool on_other_thread = false;
    const pthread_t caller = pthread_self();
    auto result = build_context_on_startup_thread(
        [&](const AssetTable& table) {
            pthread_attr_t attr;
            // pthread_getattr_np reads the running thread's own attributes, so the size seen is
            // the one pthread_create applied: 8388608 bytes is 8 × 1024 × 1024.
            pthread_getattr_np(pthread_self(), &attr);
            pthread_attr_getstacksize(&attr, &stack);
            pthread_attr_destroy(&attr);
            on_other_thread = !pthread_equal(pthread_self(), caller);
            return generated_context(table);
        },
        embedded_asset_table());
    ASSERT_TRUE(result.ok()) << result.error();
    EXPECT_EQ(stack, 8388608u);
    EXPECT_TRUE(on_other_thread);
    EXPECT_TRUE(result.value().gate);
}

TEST(StartupThread, AThreadThatCannotBeCreatedIsReportedWithTheSystemError) {
    bool built = false;
    auto result = build_context_on_startup_thread(
        [&](const AssetTable& table) {
            built = true;
            return generated_context(table);
        },
        embedded_asset_table(), std::size_t(1) << 60);
    ASSERT_FALSE(result.ok());
    EXPECT_THAT(result.error(), StartsWith("unable to create thread with 8MiB stack: "));
    EXPECT_THAT(result.error(), HasSubstr("(os error "));
    EXPECT_FALSE(built);
}

TEST(AssembleBuilder, RegistersThePluginsInOrderThenTheHandlerAndTheHook) {
    AppBuilder builder = assemble_builder();
    std::vector<std::string> names;
    for (const auto& p : builder.plugins())
        names.push_back(p->name());
    // This is the order in which assemble_builder installs them; the opener comes fourth, hence
    // index 3 below for its page scripts.
    EXPECT_EQ(names, (std::vector<std::string>{"fs", "dialog", "shell", "opener"}));
    EXPECT_TRUE(builder.has_invoke_handler());
    EXPECT_TRUE(builder.has_setup_hook());
    EXPECT_FALSE(builder.plugins()[3]->page_scripts().empty());
}

TEST(GeneratedContext, HoldsTheProgramsConstants) {
    Context context = generated_context(embedded_asset_table());
    EXPECT_EQ(context.config.identifier, "com.tomeweave.desktop");
    EXPECT_EQ(context.package.name, "Tomeweave");
    ASSERT_TRUE(context.assets);
    EXPECT_TRUE(context.assets->get("/index.html").has_value());
    EXPECT_EQ(context.default_icon.rgba.size(), 4096u);
    ASSERT_TRUE(context.gate);
    EXPECT_FALSE(context.gate->permissions().checks_host_commands);
}

TEST(SetupHook, SucceedsEveryTime) {
    RecordingBackend backend;
    auto app = assemble_builder().build(generated_context(embedded_asset_table()), backend);
    // Called twice to show the hook keeps no state between calls.
    EXPECT_TRUE(setup_hook(*app));
    EXPECT_TRUE(setup_hook(*app));
}

TEST(LaunchArguments, AcceptOnlyTheAutomationSwitch) {
    struct Case {
        std::vector<const char*> args;
        bool ok;
        bool automation;
        bool help;
    };
    // The doubled flag fails because the parser accepts --automation only while it is unset; for
    // cases with ok false, automation and help are not checked.
    const std::vector<Case> cases = {
        {{}, true, false, false},
        {{"--automation"}, true, true, false},
        {{"--help"}, true, false, true},
        {{"--automation", "--automation"}, false, false, false},
        {{"--automation=1"}, false, false, false},
        {{"book.json"}, false, false, false},
        {{""}, false, false, false},
    };
    for (const auto& c : cases) {
        std::vector<const char*> argv{"tomeweave"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        // Each case is labelled by its first argument, or "(none)" when only the program name is
        // passed.
        SCOPED_TRACE(argv.size() > 1 ? argv[1] : "(none)");
        auto parsed = parse_launch_arguments(int(argv.size()), argv.data());
        ASSERT_EQ(parsed.ok(), c.ok);
        if (c.ok) {
            EXPECT_EQ(parsed.value().automation, c.automation);
            EXPECT_EQ(parsed.value().help, c.help);
        }
    }
}

} // namespace
} // namespace tw
