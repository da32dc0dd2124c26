/*
 * Tests the dialog plugin against the harness's platform, which records every FileDialogRequest
 * and MessageDialogRequest it receives. That platform answers from queues the test fills
 * beforehand: file_answers and message_answers. The tests check the request built from each call's
 * arguments and what each answer resolves to. They also check how a picked path opens up the fs
 * plugin, where save dialogs start, and that malformed calls never reach a dialog. With
 * hold_answers set, the platform keeps its answers until release_held, which covers answers that
 * arrive after the call has returned.
 */
#include <fstream>

#include <gtest/gtest.h>

#include "plugin_test_support.hpp"

namespace tw {
namespace {

namespace fs = std::filesystem;
using testing::Answer;
using testing::PluginHarness;

// The project path is out of the fs plugin's reach until the user picks it in a save dialog. That
// pick allows this one path for both writing and reading.
TEST(DialogPlugin, APathPickedInTheSaveDialogBecomesWritable) {
    PluginHarness h;
    const std::string project = (h.root() / "Desktop drafts" / "My Book.tomeweave").string();
    fs::create_directories(fs::path(project).parent_path());
    Json write = {{"path", project}, {"data", "{}"}};

    // Before the dialog, the write is refused with the forbidden-path text.
    EXPECT_EQ(h.call("plugin:fs|write_text_file", write).value, "forbidden path: " + project);

    h.platform.file_answers.push_back(std::vector<std::string>{project});
    Json options = {{"title", "Export project"},
                    {"defaultPath", "My Book.tomeweave"},
                    {"filters", {{{"name", "Tomeweave project"}, {"extensions", {"tomeweave"}}}}}};
    Answer picked = h.call("plugin:dialog|save", {{"options", options}});
    EXPECT_TRUE(picked.resolved);
    EXPECT_EQ(picked.value, project);

    ASSERT_EQ(h.platform.file_requests.size(), 1u);
    const FileDialogRequest& request = h.platform.file_requests[0];
    EXPECT_EQ(request.kind, FileDialogRequest::Kind::Save);
    EXPECT_EQ(request.title, "Export project");
    // The page gave a bare file name and nothing has been saved yet in this harness, so the dialog
    // starts in the Documents folder.
    EXPECT_EQ(request.default_path, (h.documents() / "My Book.tomeweave").string());
    ASSERT_EQ(request.filters.size(), 1u);
    EXPECT_EQ(request.filters[0].name, "Tomeweave project");
    EXPECT_EQ(request.filters[0].extensions, std::vector<std::string>{"tomeweave"});
    // The request carries the caller's window, which is main when the call names none.
    EXPECT_EQ(request.window_label, "main");

    // This first write creates the file, which did not exist when it was picked.
    Answer written = h.call("plugin:fs|write_text_file", write);
    EXPECT_TRUE(written.resolved) << written.value.dump();
    // Once the file exists it is matched in its resolved form: still the picked path.
    write["data"] = "{\"saved\": 2}";
    // This second write reaches the file that now exists on disk, and it must still be allowed.
    Answer again = h.call("plugin:fs|write_text_file", write);
    EXPECT_TRUE(again.resolved) << again.value.dump();
    EXPECT_EQ(h.call("plugin:fs|read_text_file", {{"path", project}}).value, "{\"saved\": 2}");
    // Only that exact path: its neighbour stays out of reach.
    const std::string neighbour = (h.root() / "Desktop drafts" / "other.txt").string();
    EXPECT_EQ(h.call("plugin:fs|write_text_file", {{"path", neighbour}, {"data", ""}}).value,
              "forbidden path: " + neighbour);
}

// A save dialog given only a file name starts where the writer saved last in this run, else in
// the Documents folder, never wherever the program was started; a path with a folder is kept.
TEST(DialogPlugin, ASaveDialogForAFileNameStartsWhereTheWriterSavedLast) {
    PluginHarness h;
    const fs::path documents = h.documents(), exports = h.root() / "Exports",
                   gone = h.root() / "Gone";
    fs::create_directories(exports);
    fs::create_directories(gone);
    using Picked = std::optional<std::vector<std::string>>;
    struct Step {
        const char* command;
        std::optional<std::string> default_path;
        std::optional<std::string> starts_at; // the default path the dialog is given
        Picked picked;                        // nothing: cancelled
    };
    auto in = [](const fs::path& folder, const char* name) { return (folder / name).string(); };
    auto pick = [](std::string path) { return Picked(std::vector<std::string>{std::move(path)}); };
    // The steps run in order and share one plugin's SaveFolder. Cancelled saves in the first and
    // third steps leave the remembered folder alone. The pick in the second step moves it to
    // Exports. An absolute path, a path with a slash and a missing default all pass through
    // unchanged. The open step keeps "notes.md" as given, and its pick of Gone does not count. The
    // pick in the eighth step moves the folder to Gone for the last step.
    const Step steps[] = {
        {"save", "Book.epub", in(documents, "Book.epub"), std::nullopt},
        {"save", "Book.epub", in(documents, "Book.epub"), pick(in(exports, "Book.epub"))},
        {"save", "Other.epub", in(exports, "Other.epub"), std::nullopt},
        {"save", "/srv/books/Book.epub", "/srv/books/Book.epub", std::nullopt},
        {"save", "drafts/Book.epub", "drafts/Book.epub", std::nullopt},
        {"save", std::nullopt, std::nullopt, std::nullopt},
        {"open", "notes.md", "notes.md", pick(in(gone, "notes.md"))},
        {"save", "Book.epub", in(exports, "Book.epub"), pick(in(gone, "Book.epub"))},
        {"save", "Book.epub", in(gone, "Book.epub"), std::nullopt},
    };
    // Queues this call's answer, passes defaultPath only when one is given, and returns the
    // default path the plugin actually sent to the platform.
    auto open = [&](const char* command, const std::optional<std::string>& default_path,
                    const Picked& picked) {
        h.platform.file_answers.push_back(picked);
        Json options = Json::object();
        if (default_path)
            options["defaultPath"] = *default_path;
        h.call(std::string("plugin:dialog|") + command, {{"options", options}});
        return h.platform.file_requests.back().default_path;
    };
    for (const Step& step : steps)
        EXPECT_EQ(open(step.command, step.default_path, step.picked), step.starts_at)
            << step.command << " " << step.default_path.value_or("(none)");
    // The folder saved to last is gone: back to the Documents folder.
    fs::remove_all(gone);
    // The last step was cancelled, so Gone is still remembered. Only its removal sends this dialog
    // back to Documents.
    EXPECT_EQ(open("save", "Book.epub", std::nullopt), in(documents, "Book.epub"));
}

TEST(DialogPlugin, OpenAnswersOnePathSeveralOrNull) {
    PluginHarness h;
    const std::string a = (h.root() / "a.md").string(), b = (h.root() / "b.md").string();
    // One answer is consumed per open call, in order: one path, then two paths, then a cancel.
    h.platform.file_answers = {std::vector<std::string>{a}, std::vector<std::string>{a, b},
                               std::nullopt};

    // Without multiple, a single string comes back. An empty filter list is valid.
    EXPECT_EQ(h.call("plugin:dialog|open", {{"options", {{"filters", Json::array()}}}}).value, a);
    EXPECT_EQ(h.call("plugin:dialog|open", {{"options", {{"multiple", true}}}}).value,
              Json({a, b}));
    // A call with no options at all is accepted. The cancelled dialog resolves with null instead
    // of rejecting.
    Answer cancelled = h.call("plugin:dialog|open", Json::object());
    EXPECT_TRUE(cancelled.resolved);
    EXPECT_EQ(cancelled.value, nullptr);

    // Both picked files can be read now.
    std::ofstream(b) << "# b";
    // b did not exist when it was picked. Once it is created the fs plugin reads it, since the
    // pick allowed the path itself.
    EXPECT_EQ(h.call("plugin:fs|read_text_file", {{"path", b}}).value, "# b");
    EXPECT_TRUE(h.platform.file_requests[1].multiple);
}

TEST(DialogPlugin, SettingsMayBeGivenFlat) {
    PluginHarness h;
    // With no "options" member present, the settings are read from the top level.
    h.call("plugin:dialog|open", {{"title", "Import"}, {"directory", true}});
    ASSERT_EQ(h.platform.file_requests.size(), 1u);
    EXPECT_EQ(h.platform.file_requests[0].title, "Import");
    EXPECT_TRUE(h.platform.file_requests[0].directory);
}

TEST(DialogPlugin, TheAnswerMayComeAfterTheCallHasReturned) {
    PluginHarness h;
    // The platform holds every answer until release_held, so both calls are still unanswered when
    // they return.
    h.platform.hold_answers = true;
    const std::string path = (h.root() / "later.json").string();
    h.platform.file_answers.push_back(std::vector<std::string>{path});
    auto save = h.call_async("plugin:dialog|save", Json::object());
    h.platform.message_answers.push_back(true);
    auto confirm = h.call_async("plugin:dialog|confirm", {{"message", "Delete?"}});
    EXPECT_FALSE(save->answered);
    EXPECT_FALSE(confirm->answered);

    // Releasing delivers the held answers: the picked path for the save and true for the confirm.
    h.platform.release_held();
    EXPECT_EQ(save->value, path);
    EXPECT_EQ(confirm->value, true);
}

TEST(DialogPlugin, MessageDialogsAnswerWhatTheUserChose) {
    PluginHarness h;
    struct Case {
        const char* command;
        bool user_confirmed;
        Json answer;
        MessageDialogRequest::Buttons buttons;
    };
    // The user's choice matters only for ask and confirm; message answers "Ok". Every request
    // carries the given message, kind and ok label, and its title falls back to the configured
    // product name.
    const Case cases[] = {
        {"message", true, "Ok", MessageDialogRequest::Buttons::Ok},
        {"ask", true, true, MessageDialogRequest::Buttons::YesNo},
        {"ask", false, false, MessageDialogRequest::Buttons::YesNo},
        {"confirm", true, true, MessageDialogRequest::Buttons::OkCancel},
        {"confirm", false, false, MessageDialogRequest::Buttons::OkCancel},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        h.platform.message_answers.push_back(c.user_confirmed);
        Answer a = h.call(std::string("plugin:dialog|") + c.command,
                          {{"message", "Sure?"}, {"kind", "warning"}, {"okLabel", "Go"}});
        EXPECT_TRUE(a.resolved);
        EXPECT_EQ(a.value, c.answer);
        const auto& r = h.platform.message_requests.back();
        EXPECT_EQ(r.buttons, c.buttons);
        EXPECT_EQ(r.message, "Sure?");
        EXPECT_EQ(r.title, "Tomeweave");
        EXPECT_EQ(r.kind, "warning");
        EXPECT_EQ(r.ok_label, "Go");
    }
}

TEST(DialogPlugin, MalformedCallsShowNoDialog) {
    PluginHarness h;
    struct Case {
        const char* command;
        Json args;
        std::string text;
    };
    // Each case fails one argument check: a missing message, a kind outside the three, extensions
    // given as a string, options that are not an object, and multiple that is not a boolean. The
    // error names the member by its dotted path.
    const Case cases[] = {
        {"message", Json::object(), "invalid args for plugin:dialog|message: `message` is missing"},
        {"ask",
         {{"message", "x"}, {"kind", "danger"}},
         "invalid args for plugin:dialog|ask: `kind` must be \"info\", \"warning\" or \"error\""},
        {"save",
         {{"options", {{"filters", {{{"name", "JSON"}, {"extensions", "json"}}}}}}},
         "invalid args for plugin:dialog|save: `options.filters` must be an array of {name, "
         "extensions: string[]}"},
        {"open",
         {{"options", "yes"}},
         "invalid args for plugin:dialog|open: `options` must be an object"},
        {"open",
         {{"options", {{"multiple", "yes"}}}},
         "invalid args for plugin:dialog|open: `options.multiple` must be a boolean"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Answer a = h.call(std::string("plugin:dialog|") + c.command, c.args);
        EXPECT_FALSE(a.resolved);
        EXPECT_EQ(a.value, c.text);
    }
    // No request of either kind reached the platform.
    EXPECT_TRUE(h.platform.file_requests.empty());
    EXPECT_TRUE(h.platform.message_requests.empty());
}

} // namespace
} // namespace tw
